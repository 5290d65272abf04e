#include "workers/repository_state.hpp"

#include "common/repository_open.hpp"
#include "operations/undo_log.hpp"
#include "repository/load_snapshot.hpp"

namespace git_client {

SharedState state_of(RepoSnapshot snapshot) {
  auto state = std::make_shared<LoadedState>();
  state->snapshot = std::move(snapshot);
  return state;
}

Result<SharedState> refresh_state(const std::string& path, const SharedState& previous,
                                  const TouchedPaths& touched) {
  // Every path may have changed when the operation cannot say; the refresh's own checks of
  // index entries, HEAD entries and file stats still find them, so this only drops the hint.
  static const std::vector<std::string> no_hint;
  auto refreshed = refresh_snapshot(path, previous ? previous->memory : LoadMemory{},
                                    touched ? *touched : no_hint);
  if (!refreshed) return fail(std::move(refreshed.error()));
  auto state = std::make_shared<LoadedState>();
  state->snapshot = std::move(refreshed->snapshot);
  if (auto repo = open_repository(path)) {
    UndoHistory history = read_undo_history(repo->get());
    state->snapshot.undoable = std::move(history.undoable);
    state->snapshot.redoable = std::move(history.redoable);
  }
  state->memory = std::move(refreshed->memory);
  return state;
}

}  // namespace git_client
