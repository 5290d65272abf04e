#pragma once

#include <optional>
#include <string>

#include "operations/undo.hpp"
#include "workers/local_change.hpp"

namespace git_client {

// How the undo log records `change` on the repository at `repo_path`: its name, the phrase the
// window shows ("discard of 3 lines in diff.c") and everything it may change. Nothing for the
// undo and redo themselves, and when the repository cannot be read to tell.
std::optional<UndoableAction> undoable_action(const std::string& repo_path,
                                              const LocalChange& change);

// Runs `run`, which carries out `change`, recorded in the undo log. Should the recording fail,
// the change runs all the same and `unrecorded` says why it cannot be undone.
template <class Run>
auto run_recorded(const std::string& repo_path, const LocalChange& change, Run&& run,
                  std::optional<std::string>& unrecorded) {
  std::optional<UndoRecording> recording;
  if (auto action = undoable_action(repo_path, change)) {
    auto begun = UndoRecording::begin(repo_path, std::move(*action));
    if (begun) {
      recording.emplace(std::move(*begun));
    } else {
      unrecorded = begun.error().sentence();
    }
  }
  auto result = run();
  if (recording) {
    if (auto finished = recording->finish(); !finished) unrecorded = finished.error().sentence();
  }
  return result;
}

}  // namespace git_client
