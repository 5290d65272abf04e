#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/git_handles.hpp"
#include "common/owned_fd.hpp"
#include "operations/undo_state.hpp"

namespace git_client {

// One action in the log: the states before and after it, saved as objects.
struct UndoRecord {
  std::uint64_t number = 0;
  std::int64_t time = 0;    // when it began, in seconds since the epoch
  std::string action;       // what it was, for sentences: "changed after the discard"
  std::string description;  // "discard of 3 lines in diff.c"
  std::string before;       // the tree holding the saved state before the action
  std::string after;        // the same after it; empty when the action never finished
};

// The undo log of a repository: `git-client/undo.log` in its git folder, one JSON line per event
// (an action begun, finished or without effect, undone, redone), only ever appended to, so that
// a crash leaves at worst a last line torn, which is ignored.
//
// Saved states are objects. Each is a tree holding the state and every blob it names; it and the
// commits and tags the state names are kept from pruning by lines of the reflog of
// `refs/git-client/undo`, for at least the 30 days git keeps reflog entries it cannot reach
// (gc.reflogExpireUnreachable). Actions older than that leave the log's stacks.
//
// An open log holds a lock on the log, so that one process at a time records or undoes; the lock
// goes with the process when it dies.
class UndoLog {
 public:
  static Result<UndoLog> open(git_repository* repo);

  // Actions that can be undone, newest first; then undone ones that can be redone, next first.
  const std::vector<UndoRecord>& undoable() const { return undoable_; }
  const std::vector<UndoRecord>& redoable() const { return redoable_; }

  // Records an action about to run; its number.
  Result<std::uint64_t> begin(const std::string& action, const std::string& description,
                              const UndoState& before);
  Status finish(std::uint64_t number, const UndoState& after);
  // The action changed nothing: it leaves the stack.
  Status drop(std::uint64_t number);
  Status mark_undone(std::uint64_t number);
  Status mark_redone(std::uint64_t number);

  Result<UndoState> saved_state(const std::string& tree) const;

 private:
  UndoLog(git_repository* repo, std::string file, OwnedFd lock);
  Status read();
  Status append(const std::string& line);
  Result<std::string> save_state(const UndoState& state);
  Status compact_when_large();

  git_repository* repo_;
  std::string file_;
  OwnedFd lock_;
  std::vector<UndoRecord> undoable_;  // newest first
  std::vector<UndoRecord> redoable_;  // next first
  std::uint64_t last_number_ = 0;
};

// What the log offers now, read without taking its lock (a load of the repository shows it).
struct UndoHistory {
  std::vector<std::string> undoable;  // descriptions, newest first
  std::vector<std::string> redoable;  // next first
};
UndoHistory read_undo_history(git_repository* repo);

}  // namespace git_client
