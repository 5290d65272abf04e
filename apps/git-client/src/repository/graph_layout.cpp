#include "repository/graph_layout.hpp"

#include <optional>
#include <string_view>
#include <unordered_map>

namespace git_client {
namespace {

// A lane either waits for one commit id or is free.
using Lane = std::optional<std::string_view>;

size_t find_waiting(const std::vector<Lane>& lanes, std::string_view id, bool& found) {
  for (size_t i = 0; i < lanes.size(); ++i) {
    if (lanes[i] && *lanes[i] == id) {
      found = true;
      return i;
    }
  }
  found = false;
  return 0;
}

size_t first_free_or_new(std::vector<Lane>& lanes) {
  for (size_t i = 0; i < lanes.size(); ++i) {
    if (!lanes[i]) return i;
  }
  lanes.emplace_back();
  return lanes.size() - 1;
}

}  // namespace

GraphLayout layout_graph(std::vector<CommitInfo>& commits) {
  std::unordered_map<std::string_view, size_t> row_of;
  row_of.reserve(commits.size());
  for (size_t r = 0; r < commits.size(); ++r) row_of[commits[r].id] = r;

  GraphLayout layout;
  layout.lane_of_row.assign(commits.size(), 0);
  std::vector<Lane> lanes;
  size_t lane_max = 0;

  for (size_t r = 0; r < commits.size(); ++r) {
    CommitInfo& commit = commits[r];
    bool found = false;
    size_t own = find_waiting(lanes, commit.id, found);
    if (!found) own = first_free_or_new(lanes);
    layout.lane_of_row[r] = own;
    commit.lane = own;
    lanes[own].reset();

    for (size_t k = 0; k < commit.parents.size(); ++k) {
      const std::string& parent = commit.parents[k];
      auto it = row_of.find(parent);
      if (it == row_of.end()) continue;
      size_t parent_lane = find_waiting(lanes, parent, found);
      if (!found) {
        parent_lane = k == 0 ? own : first_free_or_new(lanes);
        lanes[parent_lane] = std::string_view(parent);
      }
      layout.edges.push_back({r, own, it->second, parent_lane});
    }
    lane_max = std::max(lane_max, lanes.size());
  }
  layout.width = lane_max == 0 ? 1 : lane_max;
  return layout;
}

}  // namespace git_client
