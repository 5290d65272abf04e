/*
 * Turns the window's control presses and keys into calls on GitClientApp: staging, discarding and
 * conflict choices on the selected file's hunks, branch, stash and tag operations, undo and redo,
 * view toggles and selection movement. Destructive controls use two presses. The caller passes the
 * confirmation that was armed when the press began. If it equals the control's own confirmation,
 * the operation runs through app.mutate; otherwise the control arms that confirmation. Repository
 * changes go to app.mutate as change values. Diff layout and syntax changes are also sent as
 * encoded view actions through the app's action host.
 */
#include "app/window/window_effects.hpp"

#include <algorithm>

#include "app/git_client_app.hpp"
#include "app/window/conflict_editor_host.hpp"
#include "app/window/diff_line_picking.hpp"
#include "app/window/window_texts.hpp"
#include "common/text.hpp"
#include "varo_ui/action_host.hpp"
#include "views/history_panel.hpp"
#include "vocabulary/operation_vocabulary.hpp"

namespace git_client::main_window::effects {
namespace {

// An action that fails to encode is not dropped: it is dispatched as an invalid_arguments error
// result under the same action name, so the action host still receives it together with the
// origin.
void dispatch_view_action(GitClientApp& app, const GitClientAction& action,
                          std::string_view origin) {
  auto encoded = encode_action(action);
  varo_actions::ActionResult<varo_actions::EncodedAction> built =
      encoded ? varo_actions::ActionResult<varo_actions::EncodedAction>(std::move(*encoded))
              : std::unexpected(varo_actions::ActionError::invalid_arguments(encoded.error()));
  varo_actions::context::ActionContext context;
  context.origin = std::string(origin);
  varo_ui::action_host::ActionHost::dispatch_with_context("git_client.action", std::move(built),
                                                          app.action_host(), context);
}

// Push is handled after the switch so that every path returns a kind.
RemoteJobKind job_kind(RemoteButton button) {
  switch (button) {
    case RemoteButton::Fetch:
      return RemoteJobKind::Fetch;
    case RemoteButton::Pull:
      return RemoteJobKind::Pull;
    case RemoteButton::Push:
      break;
  }
  return RemoteJobKind::Push;
}

}  // namespace

// Only Toggle and Commit use `armed`; every other kind acts at once, whatever confirmation was
// pending.
void changes_control(GitClientApp& app, const ChangesControl& control,
                     const PendingConfirmation& armed) {
  switch (control.kind) {
    case ChangesControlKind::Open:
      app.select_change(SelectedChange{control.area, control.index});
      break;
    case ChangesControlKind::Toggle:
      app.stage_or_unstage_file(control.area, control.index, armed);
      break;
    case ChangesControlKind::StageAll:
      app.stage_all_changes();
      break;
    case ChangesControlKind::UnstageAll:
      app.unstage_all_changes();
      break;
    case ChangesControlKind::Commit:
      app.commit_button(armed);
      break;
    case ChangesControlKind::Message:
      app.set_focus(FocusedInput::CommitMessage);
      break;
    case ChangesControlKind::AmendToggle:
      app.toggle_amend();
      break;
    case ChangesControlKind::SkipHooksToggle:
      app.toggle_skip_hooks();
      break;
    case ChangesControlKind::HookOutput:
      app.toggle_hook_output();
      break;
  }
}

// Does nothing when no file or diff is selected, when the index is past the diff's hunks, or when
// the hunk's first line lies beyond the model's lines. That last check must come before
// identity_of, which reads model.lines[line_start] unchecked.
void hunk_operation(GitClientApp& app, std::size_t hunk, bool discard) {
  const SelectedFile selected = selected_file(app);
  if (!selected.file || !selected.diff) return;
  if (hunk >= selected.diff->hunks.size()) return;
  // The hunk as drawn, so that only that hunk is ever applied, wherever it now sits.
  const DiffHunk& shown = selected.diff->hunks[hunk];
  if (shown.line_start >= selected.diff->lines.size()) return;
  const DiffModel& model = *selected.diff;
  auto identity_of = [&](const DiffHunk& h) {
    return HunkIdentity{model.lines[h.line_start].text, h.digest};
  };
  HunkIdentity identity = identity_of(shown);
  const std::string& path = selected.file->path_bytes();
  // Picked lines of this hunk narrow the move to them, and the lines picked in the file's other
  // hunks move with them.
  auto lines = line_picking::picked_lines(app, hunk);
  std::vector<change::HunkLines> others;
  for (std::size_t other = 0; lines && other < model.hunks.size(); ++other) {
    // Skips the pressed hunk and any hunk whose first line is out of range, for the same reason as
    // above.
    if (other == hunk || model.hunks[other].line_start >= model.lines.size()) continue;
    if (auto picked = line_picking::picked_lines(app, other)) {
      others.push_back({identity_of(model.hunks[other]), std::move(*picked)});
    }
  }
  if (discard) {
    app.mutate(change::DiscardHunk{path, std::move(identity), std::move(lines), std::move(others)});
  } else {
    // The flag tells whether the file sits in the staged area, so StageHunk serves both for
    // staging and, through the 'u' key and StageToggle on a staged file, for unstaging.
    app.mutate(change::StageHunk{path, std::move(identity), selected.area == ChangeArea::Staged,
                                 std::move(lines), std::move(others)});
  }
}

// The side a button takes: both means ours, then theirs.
static ConflictTake conflict_take(HunkControlKind kind) {
  // TakeBoth and any other kind not named here fall to OursThenTheirs.
  return kind == HunkControlKind::TakeOurs              ? ConflictTake::Ours
         : kind == HunkControlKind::TakeTheirs          ? ConflictTake::Theirs
         : kind == HunkControlKind::TakeBothTheirsFirst ? ConflictTake::TheirsThenOurs
                                                        : ConflictTake::OursThenTheirs;
}

// WriteResult only opens the conflict editor. Every other kind takes a side for exactly one
// conflict, control.conflict, with a count of 1.
void conflict_control(GitClientApp& app, const ConflictControl& control) {
  if (control.kind == HunkControlKind::WriteResult) {
    conflict_editor_host::open_for_conflict(app, control.conflict);
    return;
  }
  const SelectedFile selected = selected_file(app);
  if (!selected.file) return;
  app.mutate(change::TakeConflictHunk{selected.file->path_bytes(), control.conflict,
                                      conflict_take(control.kind), 1});
}

void hunk_control(GitClientApp& app, const HunkControl& control, const PendingConfirmation& armed) {
  if (control.kind == HunkControlKind::TakeOurs || control.kind == HunkControlKind::TakeTheirs ||
      control.kind == HunkControlKind::TakeBoth) {
    const SelectedFile selected = selected_file(app);
    if (!selected.file || !selected.diff) return;
    const HunkConflicts conflicts = hunk_conflicts(*selected.diff, control.hunk);
    if (conflicts.count == 0) return;
    app.mutate(change::TakeConflictHunk{selected.file->path_bytes(), conflicts.first,
                                        conflict_take(control.kind), conflicts.count});
    return;
  }
  // Staging a hunk needs no confirmation.
  if (control.kind == HunkControlKind::StageToggle) {
    hunk_operation(app, control.hunk, false);
    return;
  }
  // Any remaining kind is treated as a discard. Nothing is armed while mutations are refused.
  // Because the confirmation carries the hunk index, arming hunk 2 and then pressing hunk 3
  // re-arms for hunk 3 rather than discarding.
  if (app.refuses_mutations()) return;
  if (armed == PendingConfirmation::discard_hunk(control.hunk)) {
    hunk_operation(app, control.hunk, true);
  } else {
    app.arm_confirmation(PendingConfirmation::discard_hunk(control.hunk));
  }
}

void discard_file_button(GitClientApp& app, const PendingConfirmation& armed) {
  if (app.refuses_mutations()) return;
  const SelectedFile selected = selected_file(app);
  if (!selected.file) return;
  // discard_file() carries no file index, so the second press discards whichever file is selected
  // at that moment.
  if (armed == PendingConfirmation::discard_file()) {
    app.discard_file_at(selected.area, selected.index);
  } else {
    app.arm_confirmation(PendingConfirmation::discard_file());
  }
}

namespace {

// First click arms; the second deletes. A branch git would call not fully merged asks once more
// ("Delete unmerged branch?"), and only that third click forces the deletion.
void delete_branch_control(GitClientApp& app, const std::string& name,
                           const PendingConfirmation& armed) {
  // The unmerged confirmation is tested first, so the extra press forces the deletion. Any armed
  // value other than the two branch confirmations for this name arms the plain one.
  if (armed == PendingConfirmation::delete_unmerged_branch(name)) {
    app.delete_branch(name, true);
  } else if (armed != PendingConfirmation::delete_branch(name)) {
    app.arm_confirmation(PendingConfirmation::delete_branch(name));
  } else {
    app.delete_branch(name, false);
  }
}

}  // namespace

void branches_control(GitClientApp& app, const BranchesControl& control,
                      const PendingConfirmation& armed) {
  switch (control.action) {
    case BranchesAction::Remote:
      app.remote_button(job_kind(control.operation));
      break;
    case BranchesAction::Checkout:
      app.mutate(change::CheckoutBranch{control.branch});
      break;
    case BranchesAction::Delete:
      delete_branch_control(app, control.branch, armed);
      break;
    case BranchesAction::Merge:
      app.mutate(change::Merge{control.branch, false});
      break;
    case BranchesAction::Apply:
      app.mutate(change::ApplyStash{control.stash});
      break;
    case BranchesAction::Pop:
      app.mutate(change::PopStash{control.stash});
      break;
    case BranchesAction::Drop:
      // Stash drop and tag delete arm only when mutations are accepted, so a busy app leaves
      // nothing armed. A matching confirmation still goes to mutate.
      if (armed == PendingConfirmation::drop_stash(control.stash)) {
        app.mutate(change::DropStash{control.stash});
      } else if (!app.refuses_mutations()) {
        app.arm_confirmation(PendingConfirmation::drop_stash(control.stash));
      }
      break;
    case BranchesAction::DeleteTag:
      if (armed == PendingConfirmation::delete_tag(control.tag)) {
        app.mutate(change::DeleteTag{control.tag});
      } else if (!app.refuses_mutations()) {
        app.arm_confirmation(PendingConfirmation::delete_tag(control.tag));
      }
      break;
  }
}

// Unlike the discard controls, this arms without checking refuses_mutations.
void abort_merge_button(GitClientApp& app, const PendingConfirmation& armed) {
  if (armed == PendingConfirmation::abort_merge()) {
    app.abort_merge_in_progress();
  } else {
    app.arm_confirmation(PendingConfirmation::abort_merge());
  }
}

void continue_stopped(GitClientApp& app) {
  // Clears any armed confirmation first. A refusal text returned by mutate is shown as the status
  // message.
  app.arm_confirmation(PendingConfirmation::none());
  if (auto refused = app.mutate(change::Continue{})) app.set_status_message(*refused);
}

void skip_stopped_commit(GitClientApp& app) {
  app.arm_confirmation(PendingConfirmation::none());
  if (auto refused = app.mutate(change::Skip{})) app.set_status_message(*refused);
}

void toggle_navigation(GitClientApp& app) {
  // Forces the opposite of the pane's current state.
  app.force_navigation(app.navigation_open() ? varo_ui::FlapForce::Closed
                                             : varo_ui::FlapForce::Open);
}

void close_overlay_pane(GitClientApp& app) {
  app.force_navigation(varo_ui::FlapForce::Closed);
}

void toggle_diff_layout(GitClientApp& app) {
  ViewSettings settings = app.view_settings();
  settings.diff_layout =
      settings.diff_layout == DiffLayout::Split ? DiffLayout::Unified : DiffLayout::Split;
  app.set_view_settings(settings);
  // The scroll returns to the top because split and unified layouts give the same lines different
  // row positions.
  app.set_diff_scroll(0);
  dispatch_view_action(
      app, view_action::SetDiffLayout{std::string(diff_layout_name(settings.diff_layout))},
      "git.diff-layout");
}

void toggle_syntax(GitClientApp& app) {
  ViewSettings settings = app.view_settings();
  settings.syntax_highlight = !settings.syntax_highlight;
  app.set_view_settings(settings);
  dispatch_view_action(app, view_action::SetSyntaxHighlight{settings.syntax_highlight},
                       "git.syntax-highlight");
}

void show_whole_message(GitClientApp& app) {
  const auto& commits = app.history().commits();
  if (app.selected_commit() >= commits.size()) return;
  // Records the commit's id rather than its index. A selection past the end of the list does
  // nothing.
  app.window_memory().message_in_full_for = commits[app.selected_commit()].id;
}

void undo_or_redo(GitClientApp& app, bool redo) {
  app.arm_confirmation(PendingConfirmation::none());
  const RepoSnapshot& snapshot = app.snapshot();
  // An empty list is reported in the status line without calling mutate.
  if (redo ? snapshot.redoable.empty() : snapshot.undoable.empty()) {
    app.set_status_message(redo ? "Nothing to redo" : "Nothing to undo");
    return;
  }
  // Wrapping Redo in LocalChange gives both branches of the conditional one type.
  if (auto refused = app.mutate(redo ? LocalChange(change::Redo{}) : change::Undo{})) {
    app.set_status_message(*refused);
  }
}

void create_branch(GitClientApp& app) {
  if (is_blank(app.branch_input().text())) return;
  app.create_branch_from_box();
}

void move_selection_by_page(GitClientApp& app, varo_ui::Key key) {
  const std::size_t count = app.history().commits().size();
  if (count == 0) return;
  const auto& list = app.window_memory().history_list;
  // A page is the number of rows the list shows, minus one, but at least 1. Example: a list 400
  // high with 20-pixel rows gives 20 rows and a page of 19. With no list, one row height gives 1 −
  // 1 = 0, which is raised to 1.
  const int page = std::max(
      1, static_cast<int>((list ? list->height() : HISTORY_ROW_HEIGHT) / HISTORY_ROW_HEIGHT) - 1);
  switch (key) {
    case varo_ui::Key::Home:
      app.select_commit(0);
      break;
    case varo_ui::Key::End:
      app.select_commit(count - 1);
      break;
    case varo_ui::Key::PageUp:
      move_selection(app, -page);
      break;
    case varo_ui::Key::PageDown:
      move_selection(app, page);
      break;
    default:
      break;
  }
}

// Only History and Changes move. Any other screen ignores the call.
void move_selection(GitClientApp& app, int delta) {
  if (app.screen() == Screen::History) {
    const std::size_t count = app.history().commits().size();
    if (count == 0) return;
    // The sum is clamped in a signed type, so −1 from commit 0 stays at 0 instead of wrapping
    // around.
    const long long next =
        std::clamp<long long>(static_cast<long long>(app.selected_commit()) + delta, 0,
                              static_cast<long long>(count) - 1);
    app.select_commit(static_cast<std::size_t>(next));
    return;
  }
  if (app.screen() != Screen::Changes) return;
  const auto& s = app.snapshot();
  const std::size_t staged = s.staged.size();
  const std::size_t unstaged = s.unstaged.size();
  const std::size_t total = staged + unstaged + s.untracked.size();
  if (total == 0) return;
  // The three areas form one sequence: staged, then unstaged, then untracked. With no selection,
  // the position counts as 0.
  std::size_t position = 0;
  if (const auto& selection = app.selected_change()) {
    switch (selection->area) {
      case ChangeArea::Staged:
        position = selection->index;
        break;
      case ChangeArea::Unstaged:
        position = staged + selection->index;
        break;
      case ChangeArea::Untracked:
        position = staged + unstaged + selection->index;
        break;
    }
  }
  // Example: 2 staged, 3 unstaged and 1 untracked file, with Unstaged 2 selected, give position 4.
  // Adding +1 gives 5, which maps back to Untracked 0.
  const std::size_t next = static_cast<std::size_t>(std::clamp<long long>(
      static_cast<long long>(position) + delta, 0, static_cast<long long>(total) - 1));
  SelectedChange selection;
  if (next < staged) {
    selection = {ChangeArea::Staged, next};
  } else if (next < staged + unstaged) {
    selection = {ChangeArea::Unstaged, next - staged};
  } else {
    selection = {ChangeArea::Untracked, next - staged - unstaged};
  }
  app.select_change(selection);
}

}  // namespace git_client::main_window::effects
