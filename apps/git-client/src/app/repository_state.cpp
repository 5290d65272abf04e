/*
 * Builds the shared state the window shows: state_of wraps a given snapshot and lays out its
 * commit graph, while refresh_state loads a fresh snapshot from disk and returns null when loading
 * fails.
 */
#include "app/repository_state.hpp"

#include "repository/load_snapshot.hpp"

namespace git_client {

SharedState state_of(RepoSnapshot snapshot) {
  auto state = std::make_shared<LoadedState>();
  state->snapshot = std::move(snapshot);
  state->layout = layout_graph(state->snapshot.commits);
  return state;
}

SharedState refresh_state(const std::string& path, const SharedState& /*previous*/,
                          const TouchedPaths& /*touched*/) {
  auto state = std::make_shared<LoadedState>();
  auto loaded = load_snapshot_with(path, nullptr, &state->layout);
  if (!loaded) return nullptr;
  state->snapshot = std::move(*loaded);
  return state;
}

}  // namespace git_client
