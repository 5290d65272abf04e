#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "repository/graph_layout.hpp"
#include "repository/snapshot.hpp"

namespace git_client {

// Time spent in each step of a load, in the order the steps ran.
struct SnapshotTimings {
  std::vector<std::pair<std::string, std::chrono::nanoseconds>> steps;
  std::chrono::nanoseconds total{0};
};

// As load_snapshot, recording how long each step took when `timings` is given, and keeping the
// whole graph layout when `graph` is given.
std::optional<RepoSnapshot> load_snapshot_with(const std::string& path, SnapshotTimings* timings,
                                               GraphLayout* graph);

}  // namespace git_client
