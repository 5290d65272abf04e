#pragma once

#include <cstddef>
#include <vector>

#include "repository/snapshot.hpp"

namespace git_client {

// A line of the commit graph from a child's node to one of its parents' nodes.
struct GraphEdge {
  size_t row = 0;
  size_t lane = 0;
  size_t parent_row = 0;
  size_t parent_lane = 0;
  bool operator==(const GraphEdge&) const = default;
};

struct GraphLayout {
  std::vector<size_t> lane_of_row;
  std::vector<GraphEdge> edges;
  size_t width = 1;
  bool operator==(const GraphLayout&) const = default;
};

// Assigns every commit of the history window a lane (written into each commit's `lane`) and
// lists the edges to parents inside the window. Total: never fails.
GraphLayout layout_graph(std::vector<CommitInfo>& commits);

}  // namespace git_client
