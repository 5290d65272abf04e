/*
 * Carries out GitClientApp's local repository changes. Each UI action builds a LocalChange and
 * passes it to mutate. mutate checks for refusals, submits the change to the repository worker as
 * a job, and records per-job follow-ups in acted_on_ and on_success_. The after_* methods are
 * those follow-ups: they reset inputs, focus, screen and scroll positions once a job succeeds. The
 * caller gets refusal text, or nothing when the change was queued.
 */
#include "app/git_client_app.hpp"
#include "common/text.hpp"
#include "operations/conflict_markers.hpp"
#include "views/changes_panel.hpp"

namespace git_client {

// Refusals are checked in a fixed order: remote work busy, then the app's own preconditions, then
// the repository's refusal, and the first text found is returned. The follow-up assignments below
// overwrite one another, so an explicit on_success wins. For example, a commit passed with
// after_window_commit ends with that as its follow-up instead of after_commit, while commit_job_
// is still recorded.
std::optional<std::string> GitClientApp::mutate(LocalChange change,
                                                void (GitClientApp::*on_success)()) {
  if (refuses_mutations()) return localized(RemoteText::Busy);
  if (auto refused = precondition(change)) return refused;
  if (auto refused = repository_->refusal(change)) return refused;
  const bool commit = std::holds_alternative<change::Commit>(change);
  const bool branch = std::holds_alternative<change::CreateBranch>(change);
  // Each of these ends the stopped operation whose prepared message the commit box holds.
  const bool abort = std::holds_alternative<change::Abort>(change) ||
                     std::holds_alternative<change::Continue>(change) ||
                     std::holds_alternative<change::Skip>(change);
  // The prepared message is taken from the snapshot at request time, so after_abort_merge can
  // later tell it apart from text the user typed.
  if (abort) aborted_merge_message_ = snapshot().merge_message;
  // This must run before the change is moved into submit below.
  const auto acted = acted_on_file(snapshot(), change);
  const JobId job = repository_->submit(std::move(change));
  if (acted) acted_on_[job] = *acted;
  if (commit) {
    on_success_[job] = &GitClientApp::after_commit;
    commit_job_ = job;
  }
  if (branch) on_success_[job] = &GitClientApp::after_branch_created;
  if (abort) on_success_[job] = &GitClientApp::after_abort_merge;
  if (on_success != nullptr) on_success_[job] = on_success;
  // This runs only after every follow-up for the job is registered.
  wait_unless_background();
  return std::nullopt;
}

bool GitClientApp::refuses_mutations() {
  return RemoteWorker::refuse_if_busy(*this);
}

// Only Commit and CreateBranch are checked here; every other kind passes. For example, with
// nothing staged, no operation in progress and no amend, the commit is refused. With amend set, it
// goes on to the message check.
std::optional<std::string> GitClientApp::precondition(const LocalChange& change) const {
  if (const auto* c = std::get_if<change::Commit>(&change)) {
    // A merge, cherry-pick or revert in progress may conclude with nothing staged.
    const bool concluding = snapshot().in_progress != OperationInProgress::None;
    // An amend may change only the message.
    if (snapshot().staged.empty() && !concluding && !c->amend) {
      return "there are no staged changes to commit";
    }
    // A blank message is refused even for an amend or a concluding commit.
    if (is_blank(c->message)) return "commit message cannot be empty";
  }
  if (const auto* c = std::get_if<change::CreateBranch>(&change)) {
    if (is_blank(c->name)) return "branch name cannot be empty";
  }
  return std::nullopt;
}

void GitClientApp::stage_or_unstage_file(ChangeArea area, std::size_t index,
                                         const PendingConfirmation& armed) {
  const auto& list = files_in(snapshot(), area);
  // A stale index from an outdated list is ignored silently.
  if (index >= list.size()) return;
  const ChangedFile& file = list[index];
  // A conflicted file's button is "Mark resolved": it stages the working-tree file, which
  // would commit any conflict markers left in it, so those are asked about first.
  if (file.kind == ChangeKind::Conflicted && !refuses_mutations()) {
    const auto confirmation = PendingConfirmation::mark_resolved(file.path_bytes());
    const auto path = repository_path();
    // A second press with the same confirmation armed skips the check and stages the file. The
    // check is also skipped when there is no repository path, and the file is staged anyway when
    // the check itself gives no answer.
    if (armed != confirmation && path) {
      const auto markers = has_conflict_markers(*path, file.path_bytes());
      if (markers && *markers) {
        arm_confirmation(confirmation);
        confirmation_question_ =
            file.path + " still has conflict markers. Mark it resolved anyway?";
        set_status_message(confirmation_question_);
        return;
      }
    }
  }
  // Only a non-conflicted staged file is unstaged; unstaged files, untracked files and conflicted
  // entries in the staged list are all staged.
  if (area == ChangeArea::Staged && file.kind != ChangeKind::Conflicted) {
    mutate(change::UnstageFile{file.path_bytes(), file.old_path_bytes()});
  } else {
    mutate(change::StageFile{file.path_bytes(), file.old_path_bytes()});
  }
}

void GitClientApp::stage_all_changes() {
  mutate(change::StageAll{});
}

void GitClientApp::unstage_all_changes() {
  mutate(change::UnstageAll{});
}

void GitClientApp::discard_file_at(ChangeArea area, std::size_t index) {
  const auto& list = files_in(snapshot(), area);
  // An out-of-range index is ignored, as in stage_or_unstage_file.
  if (index >= list.size()) return;
  mutate(change::DiscardFile{list[index].path_bytes(), list[index].old_path_bytes()});
}

void GitClientApp::commit_from_box() {
  commit_with_choices(false, nullptr);
}

void GitClientApp::commit_from_window() {
  // Unlike commit_from_box, this passes after_window_commit as the success follow-up.
  commit_with_choices(false, &GitClientApp::after_window_commit);
}

// The window's commit leaves the user on Changes with the box focused for the next message.
void GitClientApp::after_window_commit() {
  commit_input_.set_text("");
  selected_commit_ = 0;
  details_scroll_ = 0;
  history_scroll_ = 0;
}

// After a commit, the view moves to History with the newest commit selected and both scroll
// positions at the top.
void GitClientApp::after_commit() {
  commit_input_.set_text("");
  set_focus(FocusedInput::None);
  set_screen(Screen::History);
  selected_commit_ = 0;
  details_scroll_ = 0;
  history_scroll_ = 0;
}

void GitClientApp::create_branch_from_box() {
  // The name is trimmed first, so a name made only of whitespace reaches precondition as blank and
  // is refused there.
  mutate(change::CreateBranch{std::string(trim_unicode(branch_input_.text()))});
}

void GitClientApp::after_branch_created() {
  branch_input_.set_text("");
  set_focus(FocusedInput::None);
}

void GitClientApp::abort_merge_in_progress() {
  mutate(change::Abort{});
}

// The merge's prepared message leaves with the merge; a message the user wrote stays.
void GitClientApp::after_abort_merge() {
  // The box is cleared only when its text still equals the captured merge message.
  if (commit_input_.text() == aborted_merge_message_) commit_input_.set_text("");
}

void GitClientApp::delete_branch(const std::string& name, bool force) {
  // The name is recorded before mutate runs, so it is set even when the deletion is refused.
  deleting_branch_ = name;
  mutate(change::DeleteBranch{name, force});
}

void GitClientApp::remote_button(RemoteJobKind kind) {
  auto started = repository_->remote_button(*this, kind);
  // A failed start only sets the status line; the wait below still runs.
  if (!started) status_message_ = started.error().sentence();
  wait_unless_background();
}

}  // namespace git_client
