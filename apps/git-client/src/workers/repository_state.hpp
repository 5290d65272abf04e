#pragma once

#include <memory>
#include <string>

#include "repository/graph_layout.hpp"
#include "repository/load_snapshot.hpp"
#include "repository/snapshot.hpp"
#include "workers/local_change.hpp"

namespace git_client {

// The repository as one load saw it: the snapshot and the lane graph of its history window.
// Shared read-only between the worker, which may refresh from it, and the window.
struct LoadedState {
  RepoSnapshot snapshot;
  LoadMemory memory;  // what the load saw, so the next refresh reads only what can have changed
};

using SharedState = std::shared_ptr<const LoadedState>;

// The list of `snapshot` that holds the changes of `area` (const or not, as the snapshot).
template <class Snapshot>
auto& files_in(Snapshot& snapshot, ChangeArea area) {
  switch (area) {
    case ChangeArea::Staged:
      return snapshot.staged;
    case ChangeArea::Unstaged:
      return snapshot.unstaged;
    case ChangeArea::Untracked:
      break;
  }
  return snapshot.untracked;
}

// The state of `snapshot` with its graph laid out, as the window shows a snapshot it was given.
SharedState state_of(RepoSnapshot snapshot);

// The one step that reads the repository after work; failure when nothing could be read.
// `previous` is the state the last load of the same repository produced (may be null) and
// `touched` what the operations since then changed (absent: could be anything); the result is
// what a full load would give, reading only what can have changed.
Result<SharedState> refresh_state(const std::string& path, const SharedState& previous,
                                  const TouchedPaths& touched);

}  // namespace git_client
