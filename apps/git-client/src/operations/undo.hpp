#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/error.hpp"
#include "common/git_handles.hpp"
#include "operations/undo_log.hpp"
#include "operations/undo_state.hpp"

namespace git_client {

// An action as the undo log names it and what it may change.
struct UndoableAction {
  std::string action;       // "discard"
  std::string description;  // "discard of 3 lines in diff.c"
  UndoScope scope;
};

// The recording of one action: begun before it runs, with everything it may overwrite saved and
// logged; finished after it, with what it left. The log stays locked in between, so that no
// other process records or undoes while the action runs.
class UndoRecording {
 public:
  static Result<UndoRecording> begin(const std::string& repo_path, UndoableAction action);
  // Whether the action ran or failed, what it left is recorded; an action that changed nothing
  // leaves the stack.
  Status finish();

 private:
  UndoRecording(RepositoryPtr repo, UndoLog log, UndoableAction action, UndoState before,
                std::uint64_t number);
  RepositoryPtr repo_;
  UndoLog log_;
  UndoableAction action_;
  UndoState before_;
  std::uint64_t number_;
};

// Undoes the newest action still done: refuses with a sentence when anything it changed has
// changed since ("diff.c changed after the discard; undo would overwrite it"). The description
// of what was undone.
Result<std::string> undo_last_action(const std::string& repo_path);
// Does again the action undone last, refusing likewise when anything changed after the undo.
Result<std::string> redo_last_action(const std::string& repo_path);

}  // namespace git_client
