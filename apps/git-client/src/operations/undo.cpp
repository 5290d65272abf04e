/*
 * Records undoable actions and undoes or redoes them through an UndoLog. Before an action runs, an
 * UndoRecording opens the repository, takes the log's lock, saves the state in the action's scope
 * and logs a begin. Its finish saves what the action left and then either finishes or drops the
 * entry. undo_last_action and redo_last_action each open the log for their whole run and load the
 * saved states of the front record. They write one state over the other only after checking that
 * the repository still matches the other.
 */
#include "operations/undo.hpp"

#include "common/repository_open.hpp"

namespace git_client {

UndoRecording::UndoRecording(RepositoryPtr repo, UndoLog log, UndoableAction action,
                             UndoState before, std::uint64_t number)
    : repo_(std::move(repo)),
      log_(std::move(log)),
      action_(std::move(action)),
      before_(std::move(before)),
      number_(number) {}

Result<UndoRecording> UndoRecording::begin(const std::string& repo_path, UndoableAction action) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  auto log = UndoLog::open(repo->get());
  if (!log) return fail(log.error());
  // The state is saved before any log entry is written, so a failure here leaves no record.
  auto before = capture_undo_state(repo->get(), action.scope, true);
  if (!before)
    return fail(Error::wrap("save what the " + action.action + " changes", before.error()));
  auto number = log->begin(action.action, action.description, *before);
  if (!number) return fail(number.error());
  return UndoRecording(std::move(*repo), std::move(*log), std::move(action), std::move(*before),
                       *number);
}

Status UndoRecording::finish() {
  auto after = capture_undo_state(repo_.get(), action_.scope, true);
  if (!after) return fail(Error::wrap("save what the " + action_.action + " left", after.error()));
  // An action that left its scope exactly as it found it is voided rather than finished, so it
  // never becomes undoable.
  if (*after == before_) return log_.drop(number_);
  return log_.finish(number_, *after);
}

namespace {

enum class Direction { Undo, Redo };

// Puts `target` back after checking that the repository still is as `expected`; should the
// restore fail half-way, `expected` is put back so that nothing is left half undone.
Status restore_checked(git_repository* repo, const UndoRecord& record, const UndoState& expected,
                       const UndoState& target, Direction direction) {
  // The check is against expected rather than target. For an undo, expected is the after state, so
  // a file edited since the action stops the undo before anything is written.
  auto now = capture_undo_state(repo, expected.scope, false);
  if (!now) return fail(now.error());
  if (auto changed = first_difference(*now, expected)) {
    const std::string sentence =
        direction == Direction::Undo
            ? *changed + " changed after the " + record.action + "; undo would overwrite it"
            : *changed + " changed after the undo; redo would overwrite it";
    return fail_told(Error(sentence), sentence);
  }
  if (auto ok = restore_undo_state(repo, target); !ok) {
    // If writing target fails midway, expected is written back. Only when that also fails is the
    // wrapped error returned without the "nothing was changed" sentence.
    if (auto back = restore_undo_state(repo, expected); !back) {
      return fail(Error::wrap(
          (direction == Direction::Undo ? "undo " : "redo ") + record.description, ok.error()));
    }
    Error error = Error::wrap("undo " + record.description, ok.error());
    return fail_told(std::move(error),
                     "Cannot " + std::string(direction == Direction::Undo ? "undo " : "redo ") +
                         record.description + ": " + ok.error().sentence() +
                         "; nothing was changed");
  }
  return {};
}

}  // namespace

Result<std::string> undo_last_action(const std::string& repo_path) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  auto log = UndoLog::open(repo->get());
  if (!log) return fail(log.error());
  if (log->undoable().empty()) return fail_told(Error("nothing to undo"), "Nothing to undo");
  const UndoRecord record = log->undoable().front();
  auto before = log->saved_state(record.before);
  if (!before) return fail(Error::wrap("undo " + record.description, before.error()));
  UndoState after;
  if (record.after.empty()) {
    // The action never finished (the program stopped during it): what it left is saved now, so
    // that a redo can bring it back.
    auto left = capture_undo_state(repo->get(), before->scope, true);
    if (!left) return fail(left.error());
    // The end event is logged before restoring. If the restore is then refused, the record counts
    // as finished, with the current files as its after state.
    if (auto ok = log->finish(record.number, *left); !ok) return fail(ok.error());
    after = std::move(*left);
  } else {
    auto saved = log->saved_state(record.after);
    if (!saved) return fail(Error::wrap("undo " + record.description, saved.error()));
    after = std::move(*saved);
  }
  // For an undo, after is what must be found and before is what gets written.
  if (auto ok = restore_checked(repo->get(), record, after, *before, Direction::Undo); !ok) {
    return fail(ok.error());
  }
  // The record is marked only after a successful restore. If marking fails, the files are restored
  // but the record stays on the undo stack.
  if (auto ok = log->mark_undone(record.number); !ok) return fail(ok.error());
  return record.description;
}

Result<std::string> redo_last_action(const std::string& repo_path) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  auto log = UndoLog::open(repo->get());
  if (!log) return fail(log.error());
  if (log->redoable().empty()) return fail_told(Error("nothing to redo"), "Nothing to redo");
  const UndoRecord record = log->redoable().front();
  auto before = log->saved_state(record.before);
  if (!before) return fail(Error::wrap("redo " + record.description, before.error()));
  auto after = log->saved_state(record.after);
  if (!after) return fail(Error::wrap("redo " + record.description, after.error()));
  // A redo swaps the roles: the repository must still match before, which the undo wrote, and
  // after is written back.
  if (auto ok = restore_checked(repo->get(), record, *before, *after, Direction::Redo); !ok) {
    return fail(ok.error());
  }
  if (auto ok = log->mark_redone(record.number); !ok) return fail(ok.error());
  return record.description;
}

}  // namespace git_client
