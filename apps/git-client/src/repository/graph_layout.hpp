#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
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
  // Edges to parents laid out so far, in the order the parents' rows came.
  std::vector<GraphEdge> edges;
  // Edges to parents not laid out yet: they run down past the last row (parent_row is unused).
  std::vector<GraphEdge> open_edges;
  // Positions in `edges` of those spanning more than LONG_EDGE_ROWS rows.
  std::vector<size_t> long_edges;
  size_t width = 1;
  bool operator==(const GraphLayout&) const = default;

  static constexpr size_t LONG_EDGE_ROWS = 32;
  // Calls `visit` for every edge that may cross rows [first_row, last_row], open ones with
  // parent_row set to the row after the last; cost follows the rows asked for, not the history.
  template <class Visit>
  void for_edges_near(size_t first_row, size_t last_row, Visit&& visit) const;
};

// Lays out a history row by row in walk order (children before parents), so that more rows can
// be appended later and the lanes continue as if all had been laid out at once. A parent not laid
// out yet keeps its lane waiting for it.
class LaneLayout {
 public:
  // Assigns `commit` the next row and a lane (written into its `lane`).
  void add(CommitInfo& commit);
  const GraphLayout& layout() const { return layout_; }
  size_t rows() const { return layout_.lane_of_row.size(); }

 private:
  size_t waiting_lane(const std::string& id) const;
  size_t free_lane();

  GraphLayout layout_;
  // Each lane waits for one commit id, or is free.
  std::vector<std::optional<std::string>> lanes_;
  // Open edges by the parent they wait for: positions in layout_.open_edges.
  std::unordered_map<std::string, std::vector<size_t>> open_by_parent_;
};

// The layout of a whole list at once (writes each commit's `lane`). Total: never fails.
GraphLayout layout_graph(std::vector<CommitInfo>& commits);

template <class Visit>
void GraphLayout::for_edges_near(size_t first_row, size_t last_row, Visit&& visit) const {
  // Short edges end within LONG_EDGE_ROWS below where they start; `edges` is ordered by the row
  // they end at.
  auto begin = std::lower_bound(edges.begin(), edges.end(), first_row,
                                [](const GraphEdge& e, size_t row) { return e.parent_row < row; });
  for (auto it = begin; it != edges.end() && it->parent_row <= last_row + LONG_EDGE_ROWS; ++it) {
    if (it->parent_row - it->row <= LONG_EDGE_ROWS && it->row <= last_row) visit(*it);
  }
  for (size_t at : long_edges) {
    const GraphEdge& e = edges[at];
    if (e.row <= last_row && e.parent_row >= first_row) visit(e);
  }
  const size_t end_row = lane_of_row.size();
  for (GraphEdge e : open_edges) {
    if (e.row <= last_row && end_row >= first_row) {
      e.parent_row = end_row;
      visit(e);
    }
  }
}

}  // namespace git_client
