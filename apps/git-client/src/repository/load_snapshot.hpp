#pragma once

#include <chrono>
#include <memory>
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
Result<RepoSnapshot> load_snapshot_with(const std::string& path, SnapshotTimings* timings,
                                        GraphLayout* graph);

struct LoadMemoryState;

// What one load of a repository saw, for the next load of the same repository. An empty memory
// keeps nothing. Cheap to copy; never changes once made.
class LoadMemory {
 public:
  LoadMemory() = default;
  explicit LoadMemory(std::shared_ptr<const LoadMemoryState> state) : state_(std::move(state)) {}
  const LoadMemoryState* state() const { return state_.get(); }

 private:
  std::shared_ptr<const LoadMemoryState> state_;
};

struct RefreshedSnapshot {
  RepoSnapshot snapshot;
  LoadMemory memory;  // what this load saw: pass it to the next refresh
};

// The snapshot a full load_snapshot(path) would give now, field for field (relative times are
// those of now), without redoing work whose result cannot have changed since the load that
// `previous` remembers:
//  - the history window is kept when HEAD's target, every branch's name and target and the
//    shallow and graft files are unchanged (reference labels and relative times are made anew);
//  - ahead/behind counts are kept per (branch target, upstream target);
//  - a tag is kept while its reference names the same object;
//  - a file's patch is kept when its HEAD entry, index entry and working-tree stat are unchanged
//    (and no attribute or configuration file changed), unless the file is among
//    `touched_paths` (paths inside the work tree that an operation changed since).
// The change lists, branches, stashes and remotes are read every time. With an empty
// `previous` this is a full load. Fails only as load_snapshot does. Records how long each step
// took when `timings` is given.
Result<RefreshedSnapshot> refresh_snapshot(const std::string& path, const LoadMemory& previous,
                                           const std::vector<std::string>& touched_paths = {},
                                           SnapshotTimings* timings = nullptr);

}  // namespace git_client
