// The commit box's choices: amend, skip hooks, and what the last commit's hooks said.
#include "app/git_client_app.hpp"
#include "views/changes_panel.hpp"

namespace git_client {
namespace {

// HEAD's commit message as the snapshot holds it.
std::optional<std::string> head_message(const RepoSnapshot& snapshot) {
  // Commits are searched in snapshot order and the first with a Head label wins. The message is
  // the summary alone, or the summary, a blank line and the body; with no such commit the result
  // is nullopt.
  for (const CommitInfo& commit : snapshot.commits) {
    for (const RefLabel& label : commit.refs) {
      if (label.kind != RefKind::Head) continue;
      return commit.body.empty() ? commit.summary : commit.summary + "\n\n" + commit.body;
    }
  }
  return std::nullopt;
}

// The refusal that asks before a commit already on the upstream is amended.
bool asks_to_amend_pushed(std::string_view sentence) {
  // Only the fixed start and end of the sentence are matched, so the upstream named between them
  // can be anything; any other wording of that refusal would not arm the confirmation.
  return sentence.starts_with("The commit is on ") && sentence.ends_with(". Amend anyway?");
}

// Both stages of the pushed-commit confirmation count, so every caller can drop either one with a
// single check.
bool amend_confirmation(const PendingConfirmation& pending) {
  return pending == PendingConfirmation::amend_pushed() ||
         pending == PendingConfirmation::amend_pushed_again();
}

}  // namespace

void GitClientApp::toggle_amend() {
  // An armed amend confirmation is dropped first, so the commit button never goes on offering to
  // amend after amend was switched off or on again.
  if (amend_confirmation(pending_confirmation())) arm_confirmation(PendingConfirmation::none());
  if (commit_choices_.amend) {
    commit_choices_.amend = false;
    // The earlier text returns only when the prefilled message is still untouched; a message the
    // user edited stays in the box.
    if (commit_input_.text() == amend_prefill_) commit_input_.set_text(text_before_amend_);
    return;
  }
  // Switching amend on needs a HEAD commit in the snapshot; without one amend stays off and the
  // status says why.
  auto message = head_message(snapshot());
  if (!message) {
    status_message_ = "there is no commit to amend";
    return;
  }
  commit_choices_.amend = true;
  // The box text is saved before HEAD's message replaces it, and that message is kept to recognise
  // an untouched box when amend is switched off.
  text_before_amend_ = std::string(commit_input_.text());
  amend_prefill_ = *message;
  commit_input_.set_text(*message);
}

void GitClientApp::toggle_skip_hooks() {
  commit_choices_.skip_hooks = !commit_choices_.skip_hooks;
}

void GitClientApp::toggle_hook_output() {
  if (hook_output_) hook_output_->expanded = !hook_output_->expanded;
  // Focus leaves the hook output whenever it is toggled, so the caret never stays in a collapsed
  // text.
  if (focus_ == FocusedInput::HookOutput) set_focus(FocusedInput::None);
}

std::optional<std::string> GitClientApp::commit_button_override() const {
  // The commit button's label for the two armed stages; with nothing armed the view keeps its own
  // label.
  if (pending_confirmation() == PendingConfirmation::amend_pushed()) return "Amend anyway";
  if (pending_confirmation() == PendingConfirmation::amend_pushed_again()) return "Confirm amend";
  return std::nullopt;
}

void GitClientApp::commit_button(PendingConfirmation armed) {
  // Any armed amend stage is dropped first, so each press either arms the next stage or commits,
  // never both.
  if (amend_confirmation(pending_confirmation())) arm_confirmation(PendingConfirmation::none());
  // First press while armed for a pushed commit: it only moves to the second stage and warns. A
  // press with nothing armed, or in the second stage, commits.
  if (armed == PendingConfirmation::amend_pushed()) {
    arm_confirmation(PendingConfirmation::amend_pushed_again());
    status_message_ = "Amending rewrites a commit others may have: press again to amend anyway";
    return;
  }
  // amend_pushed is true only for the second stage, which is the one press that lets an amend of a
  // pushed commit through.
  commit_with_choices(armed == PendingConfirmation::amend_pushed_again(),
                      &GitClientApp::after_window_commit);
}

std::optional<std::string> GitClientApp::commit_with_choices(bool amend_pushed,
                                                             void (GitClientApp::*on_success)()) {
  // The commit is built from the box text and the current choices. The message and amend flag are
  // kept so show_commit_result can take the amend over when the repository refuses it, and old
  // hook output is cleared so it is not shown against the new commit.
  change::Commit commit{commit_message_from_box(commit_input_.text()), commit_choices_.amend,
                        amend_pushed, commit_choices_.skip_hooks};
  last_commit_message_ = commit.message;
  last_commit_amended_ = commit.amend;
  hook_output_.reset();
  return mutate(std::move(commit), on_success);
}

// Commits a given message instead of the box text, with amend_pushed always false. An amend of a
// pushed commit is therefore first refused with the asking sentence.
std::optional<std::string> GitClientApp::commit_message(const std::string& message, bool amend,
                                                        bool skip_hooks) {
  last_commit_message_ = message;
  last_commit_amended_ = amend;
  hook_output_.reset();
  return mutate(change::Commit{message, amend, false, skip_hooks});
}

void GitClientApp::show_commit_result(const FinishedJob& done) {
  // The hook output comes from the finished job, and the read-only text mirrors it, or is emptied
  // when there is none.
  hook_output_ = done.hooks ? hook_output_view(*done.hooks) : std::nullopt;
  hook_output_text_.set_text(hook_output_ ? hook_output_->output : std::string());
  if (focus_ == FocusedInput::HookOutput && !hook_output_) set_focus(FocusedInput::None);
  // A job without a change result stops here. A successful commit clears the amend and skip-hooks
  // choices and the prefill.
  if (!done.change) return;
  if (*done.change) {
    commit_choices_ = {};
    amend_prefill_.clear();
    return;
  }
  // Only a refused amend whose sentence asks about the upstream goes on. Any other failure leaves
  // the box as it is.
  if (!last_commit_amended_ || !asks_to_amend_pushed(done.change->error().sentence())) return;
  // Asked from the palette: the box takes the amend over, so that its button can confirm.
  if (!commit_choices_.amend) {
    commit_choices_.amend = true;
    text_before_amend_ = std::string(commit_input_.text());
    amend_prefill_ = last_commit_message_;
    commit_input_.set_text(last_commit_message_);
  }
  // Reached with amend on in the box, whether it was on already or just taken over. The next press
  // of the commit button lands in the first stage.
  arm_confirmation(PendingConfirmation::amend_pushed());
}

}  // namespace git_client
