/*
 * Gives each commit a row and a lane as it arrives. It tracks, for each lane, the commit id that
 * lane waits for, and for each awaited parent, the open edges that will end at it. When a commit
 * arrives, its waiting edges close at its row and move to the finished list. Its parents then
 * claim lanes and open new edges.
 */
#include "repository/graph_layout.hpp"

#include <algorithm>

namespace git_client {

size_t LaneLayout::waiting_lane(const std::string& id) const {
  for (size_t i = 0; i < lanes_.size(); ++i) {
    if (lanes_[i] && *lanes_[i] == id) return i;
  }
  return lanes_.size();
}

// Reuses the lowest freed lane before widening the layout.
size_t LaneLayout::free_lane() {
  for (size_t i = 0; i < lanes_.size(); ++i) {
    if (!lanes_[i]) return i;
  }
  lanes_.emplace_back();
  return lanes_.size() - 1;
}

void LaneLayout::add(CommitInfo& commit) {
  const size_t row = layout_.lane_of_row.size();
  size_t own = waiting_lane(commit.id);
  if (own == lanes_.size()) own = free_lane();
  layout_.lane_of_row.push_back(own);
  commit.lane = own;
  // The lane is freed once its commit arrives; the first parent may claim it again below.
  lanes_[own].reset();

  // The edges that waited for this commit end here.
  if (auto waiting = open_by_parent_.find(commit.id); waiting != open_by_parent_.end()) {
    for (size_t at : waiting->second) {
      GraphEdge edge = layout_.open_edges[at];
      edge.parent_row = row;
      if (row - edge.row > GraphLayout::LONG_EDGE_ROWS) {
        layout_.long_edges.push_back(layout_.edges.size());
      }
      layout_.edges.push_back(edge);
      layout_.open_edges[at].row = SIZE_MAX;  // taken; compacted below
    }
    open_by_parent_.erase(waiting);
    std::erase_if(layout_.open_edges, [](const GraphEdge& e) { return e.row == SIZE_MAX; });
    // Erasing shifts positions in open_edges, so the index is rebuilt from scratch, keyed by the
    // id each remaining edge's parent lane waits for.
    open_by_parent_.clear();
    for (size_t at = 0; at < layout_.open_edges.size(); ++at) {
      open_by_parent_[*lanes_[layout_.open_edges[at].parent_lane]].push_back(at);
    }
  }

  for (size_t k = 0; k < commit.parents.size(); ++k) {
    const std::string& parent = commit.parents[k];
    size_t parent_lane = waiting_lane(parent);
    if (parent_lane == lanes_.size()) {
      // The first parent continues straight down in the commit's own lane. Further parents take a
      // free lane, so a merge with two new parents widens the layout unless some lane was already
      // free.
      parent_lane = k == 0 ? own : free_lane();
      lanes_[parent_lane] = parent;
    }
    open_by_parent_[parent].push_back(layout_.open_edges.size());
    layout_.open_edges.push_back({row, own, 0, parent_lane});
  }
  layout_.width = std::max(layout_.width, lanes_.size());
}

GraphLayout layout_graph(std::vector<CommitInfo>& commits) {
  LaneLayout lanes;
  for (CommitInfo& commit : commits) lanes.add(commit);
  return lanes.layout();
}

}  // namespace git_client
