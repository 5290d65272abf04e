/*
 * Builds the window's accessibility tree and answers semantic actions from one list.
 * semantic_controls walks the rectangles the last frame recorded in WindowMemory and makes a
 * SemanticControl for each shown control, pairing a node with a function that does what pressing
 * the control does. accessibility keeps only the nodes and gathers the screen tabs into a group.
 * perform_semantic_action rebuilds the list and runs the control whose identifier matches. Both
 * read the last drawn frame, so only controls that frame drew are offered.
 */
#include <fmt/core.h>

#include <algorithm>
#include <functional>

#include "app/git_client_app.hpp"
#include "app/window/main_window.hpp"
#include "app/window/rebase_editor_host.hpp"
#include "app/window/tag_form_host.hpp"
#include "app/window/window_effects.hpp"
#include "app/window/window_texts.hpp"
#include "common/text.hpp"
#include "views/history_panel.hpp"
#include "views/operation_banner.hpp"
#include "views/shown_text.hpp"

namespace git_client::main_window {
namespace {

using varo_ui::AccessNode;
using varo_ui::AccessRole;
using varo_ui::SemanticAction;
using varo_ui::SemanticActionKind;

// A drawn control as assistive technology sees it, with what performing it does.
struct SemanticControl {
  AccessNode node;
  // Returns whether the action was used; false lets the caller report it as not performed.
  std::function<bool(GitClientApp&, const SemanticAction&, varo_ui::EventContext&)> perform;
};

using Perform = std::function<void(GitClientApp&)>;

// Only Activate runs the effect. Every other action kind returns false, so buttons cannot be
// focused or edited through this path.
SemanticControl button(std::string id, std::string label, varo_ui::Rect bounds, Perform effect,
                       AccessRole role = AccessRole::Button) {
  SemanticControl c;
  c.node = AccessNode::make(std::move(id), role, std::move(label), bounds);
  c.perform = [effect = std::move(effect)](GitClientApp& app, const SemanticAction& action,
                                           varo_ui::EventContext&) {
    if (action.kind != SemanticActionKind::Activate) return false;
    effect(app);
    return true;
  };
  return c;
}

using InputOf = varo_ui::TextInput& (*)(GitClientApp&);

// A text field under its window identifier; text actions go to the field, which takes focus.
SemanticControl text_field(const varo_ui::TextInput& input, std::string id, std::string label,
                           FocusedInput focus, InputOf input_of) {
  // The node comes from the input itself, but its identifier and label are replaced with the
  // window's. Any action first gives window focus to `focus`; Activate and Focus stop there, and
  // every other action goes to the input that input_of finds when the action is performed.
  SemanticControl c;
  c.node = input.accessibility();
  c.node.id = std::move(id);
  c.node.label = std::move(label);
  c.perform = [focus, input_of](GitClientApp& app, const SemanticAction& action,
                                varo_ui::EventContext&) {
    app.set_focus(focus);
    if (action.kind == SemanticActionKind::Activate || action.kind == SemanticActionKind::Focus) {
      return true;
    }
    return input_of(app).perform_action(action);
  };
  return c;
}

// These plain functions fit InputOf, so the stored lambdas reach the application's live input
// rather than a copy.
varo_ui::TextInput& commit_input_of(GitClientApp& app) {
  return app.commit_input();
}
varo_ui::TextInput& branch_input_of(GitClientApp& app) {
  return app.branch_input();
}
varo_ui::TextInput& path_input_of(GitClientApp& app) {
  return app.path_input();
}

// The letter shown for the file's change kind, added to its list item label.
std::string letter_of(const ChangedFile& file) {
  return change_kind_badge(file.kind);
}

// Makes one control per recorded changes rectangle. Identifiers carry the area title and the path,
// for example "git.change.Stage:<area>:<path>".
void changes_controls(const GitClientApp& app, const WindowMemory& memory,
                      std::vector<SemanticControl>& out) {
  for (const ChangesControl& c : memory.changes_controls) {
    if (c.rect.empty()) continue;  // scrolled out of the list: not shown
    const char* area = change_area_title(c.area);
    const auto& list = change_list(app.snapshot(), c.area);
    switch (c.kind) {
      case ChangesControlKind::Open:
      case ChangesControlKind::Toggle: {
        // An index past the area's current list produces no node.
        if (c.index >= list.size()) break;
        const ChangedFile& file = list[c.index];
        if (c.kind == ChangesControlKind::Open) {
          out.push_back(button(
              fmt::format("git.change.open:{}:{}", area, file.path),
              fmt::format("Open {} diff, {}", file.path, letter_of(file)), c.rect,
              [c](GitClientApp& a) { effects::changes_control(a, c); }, AccessRole::ListItem));
        } else {
          const bool conflicted = file.kind == ChangeKind::Conflicted;
          // Conflicted files use a "Mark resolved" control whatever their area; otherwise the area
          // decides between Stage and Unstage.
          const char* verb = conflicted                     ? "Mark resolved"
                             : c.area == ChangeArea::Staged ? "Unstage"
                                                            : "Stage";
          // The identifier uses "MarkResolved" with no space, while the label keeps the spaced
          // words.
          const char* id = conflicted ? "MarkResolved" : verb;
          out.push_back(button(fmt::format("git.change.{}:{}:{}", id, area, file.path),
                               fmt::format("{} {}", verb, file.path), c.rect,
                               [c](GitClientApp& a) { effects::changes_control(a, c); }));
        }
        break;
      }
      case ChangesControlKind::StageAll:
        out.push_back(button(fmt::format("git.changes.stage-all:{}", area), "Stage all changes",
                             c.rect, [c](GitClientApp& a) { effects::changes_control(a, c); }));
        break;
      case ChangesControlKind::UnstageAll:
        out.push_back(button(fmt::format("git.changes.unstage-all:{}", area), "Unstage all changes",
                             c.rect, [c](GitClientApp& a) { effects::changes_control(a, c); }));
        break;
      case ChangesControlKind::Message:
        // The commit message node takes its bounds from the input, not from c.rect.
        out.push_back(text_field(app.commit_input(), "git.commit-message", "Commit message",
                                 FocusedInput::CommitMessage, commit_input_of));
        break;
      case ChangesControlKind::Commit:
        out.push_back(button("git.changes.commit", "Commit staged changes", c.rect,
                             [](GitClientApp& a) { a.commit_from_box(); }));
        break;
      case ChangesControlKind::AmendToggle:
      case ChangesControlKind::SkipHooksToggle: {
        const bool amend = c.kind == ChangesControlKind::AmendToggle;
        auto toggle = button(
            amend ? "git.changes.amend" : "git.changes.skip-hooks",
            amend ? "Amend last commit" : "Skip hooks", c.rect,
            [c](GitClientApp& a) { effects::changes_control(a, c); }, AccessRole::Toggle);
        // The toggle's value mirrors the current commit choice as "on" or "off".
        const bool on = amend ? app.commit_choices().amend : app.commit_choices().skip_hooks;
        toggle.node.value = on ? "on" : "off";
        out.push_back(std::move(toggle));
        break;
      }
      case ChangesControlKind::HookOutput:
        // The hook output node exists only while output is present, and its text is carried by a
        // Label child.
        if (const auto& output = app.hook_output()) {
          auto node = button(
              "git.changes.hook-output", output->title, c.rect,
              [c](GitClientApp& a) { effects::changes_control(a, c); }, AccessRole::Toggle);
          node.node.value = output->expanded ? "on" : "off";
          node.node.children.push_back(AccessNode::make("git.changes.hook-output.text",
                                                        AccessRole::Label, output->output, c.rect));
          out.push_back(std::move(node));
        }
        break;
    }
  }
}

void diff_controls(const GitClientApp& app, const WindowMemory& memory,
                   std::vector<SemanticControl>& out) {
  for (const ConflictControl& c : memory.conflict_controls) {
    // Writing a result opens the editor and has its own identifier; every other conflict control
    // is a take.
    if (c.kind == HunkControlKind::WriteResult) {
      out.push_back(button(fmt::format("git.conflict:{}:edit", c.conflict),
                           fmt::format("Write the result of conflict {}", c.conflict + 1), c.rect,
                           [c](GitClientApp& a) { effects::conflict_control(a, c); }));
      continue;
    }
    // The last branch covers every kind not named before it, so it reads ours, then theirs.
    const char* side = c.kind == HunkControlKind::TakeOurs              ? "ours"
                       : c.kind == HunkControlKind::TakeTheirs          ? "theirs"
                       : c.kind == HunkControlKind::TakeBothTheirsFirst ? "theirs-then-ours"
                                                                        : "ours-then-theirs";
    const char* taken = c.kind == HunkControlKind::TakeOurs              ? "ours"
                        : c.kind == HunkControlKind::TakeTheirs          ? "theirs"
                        : c.kind == HunkControlKind::TakeBothTheirsFirst ? "theirs, then ours"
                                                                         : "ours, then theirs";
    out.push_back(button(fmt::format("git.conflict:{}:take-{}", c.conflict, side),
                         fmt::format("Take {} for conflict {}", taken, c.conflict + 1), c.rect,
                         [c](GitClientApp& a) { effects::conflict_control(a, c); }));
  }
  // For an untracked file the same button deletes it, and the label says so.
  if (memory.discard_button) {
    const bool untracked = selected_file(app).area == ChangeArea::Untracked;
    out.push_back(button("git.discard-file", untracked ? "Delete file" : "Discard file changes",
                         *memory.discard_button, [](GitClientApp& a) {
                           // The confirmation armed before this press is taken and passed to the
                           // effect, which receives it as a PendingConfirmation.
                           const PendingConfirmation armed = a.take_confirmation();
                           effects::discard_file_button(a, armed);
                         }));
  }
  const SelectedFile selected = selected_file(app);
  for (const HunkControl& c : memory.hunk_controls) {
    // A hunk index past the selected diff, or the lack of a diff, yields no node.
    if (!selected.diff || c.hunk >= selected.diff->hunks.size()) continue;
    const DiffHunk& hunk = selected.diff->hunks[c.hunk];
    std::string text = hunk.heading;
    // The label quotes the hunk's first diff line when it exists; otherwise it falls back to the
    // heading.
    if (hunk.line_start < selected.diff->lines.size()) {
      text = selected.diff->lines[hunk.line_start].text;
    }
    const bool staged = selected.area == ChangeArea::Staged;
    // Kinds other than discard and the takes become stage or unstage depending on whether the file
    // is staged.
    const char* name = c.kind == HunkControlKind::Discard      ? "discard"
                       : c.kind == HunkControlKind::TakeOurs   ? "take-ours"
                       : c.kind == HunkControlKind::TakeTheirs ? "take-theirs"
                       : c.kind == HunkControlKind::TakeBoth   ? "take-both"
                       : staged                                ? "unstage"
                                                               : "stage";
    const char* label = c.kind == HunkControlKind::Discard      ? "Discard hunk"
                        : c.kind == HunkControlKind::TakeOurs   ? "Take ours for hunk"
                        : c.kind == HunkControlKind::TakeTheirs ? "Take theirs for hunk"
                        : c.kind == HunkControlKind::TakeBoth   ? "Take both for hunk"
                        : staged                                ? "Unstage hunk"
                                                                : "Stage hunk";
    out.push_back(button(fmt::format("git.hunk:{}:{}", c.hunk, name),
                         fmt::format("{} '{}'", label, text), c.rect, [c](GitClientApp& a) {
                           const PendingConfirmation armed = a.take_confirmation();
                           effects::hunk_control(a, c, armed);
                         }));
  }
}

// The History list may hold many thousands of rows: only those in view become nodes, each
// saying where it stands in the whole list.
void history_controls(const GitClientApp& app, const WindowMemory& memory,
                      std::vector<SemanticControl>& out) {
  // The first row is the scroll divided by the row height, so a scroll of 10.5 rows starts at row
  // 10. The count covers the rows that fit plus 2, for the partly shown rows at either end. Each
  // row is clipped to the list, and rows fully outside it are skipped.
  if (!memory.history_list) return;
  const auto& commits = app.history().commits();
  const std::size_t rows = std::min(memory.history_rows.size(), commits.size());
  const auto first =
      static_cast<std::size_t>(std::max(0.0, app.history_scroll()) / HISTORY_ROW_HEIGHT);
  const std::size_t in_view =
      static_cast<std::size_t>(memory.history_list->height() / HISTORY_ROW_HEIGHT) + 2;
  for (std::size_t i = first; i < rows && i < first + in_view; ++i) {
    const varo_ui::Rect shown = memory.history_rows[i].intersect(*memory.history_list);
    if (shown.empty()) continue;
    const CommitInfo& commit = commits[i];
    out.push_back(button(
        "git.commit:" + commit.id,
        fmt::format("{} by {}, {}", shown_prefix(commit.summary).text,
                    shown_prefix(commit.author_name).text, commit.relative_time),
        shown, [i](GitClientApp& a) { a.select_commit(i); }, AccessRole::ListItem));
    // Until the history has ended, the total counts only the loaded commits, and the description
    // says so.
    out.back().node.description =
        app.history().ended() ? fmt::format("Commit {} of {}", i + 1, commits.size())
                              : fmt::format("Commit {} of {} loaded so far", i + 1, commits.size());
  }
  // Each History button is offered only when its recorded rectangle is not empty.
  if (memory.tag_button && !memory.tag_button->empty()) {
    out.push_back(button("git.history.tag", "Tag\u2026", *memory.tag_button,
                         tag_form_host::open_for_selected_commit));
  }
  if (memory.rebase_button && !memory.rebase_button->empty()) {
    out.push_back(button("git.history.rebase", "Rebase from here\u2026", *memory.rebase_button,
                         rebase_editor_host::open_for_selected_commit));
  }
  if (memory.show_message_button && !memory.show_message_button->empty()) {
    out.push_back(button("git.history.whole-message", "Show the whole message",
                         *memory.show_message_button, effects::show_whole_message));
  }
}

void banner_controls(const GitClientApp& app, const WindowMemory& memory,
                     std::vector<SemanticControl>& out) {
  // The banner is a status message only; its perform always refuses.
  if (memory.operation_banner) {
    SemanticControl banner;
    banner.node = AccessNode::make(
        "git.operation-banner", AccessRole::StatusMessage,
        operation_banner_text(app.snapshot().in_progress,
                              {app.snapshot().rebase_position, app.snapshot().rebase_editing}),
        *memory.operation_banner);
    banner.perform = [](GitClientApp&, const SemanticAction&, varo_ui::EventContext&) {
      return false;
    };
    out.push_back(std::move(banner));
  }
  if (memory.continue_button) {
    out.push_back(button("git.continue", "Continue", *memory.continue_button,
                         [](GitClientApp& a) { effects::continue_stopped(a); }));
  }
  if (memory.skip_button) {
    out.push_back(button("git.skip", "Skip commit", *memory.skip_button,
                         [](GitClientApp& a) { effects::skip_stopped_commit(a); }));
  }
  if (!memory.abort_merge_button) return;
  // The abort label changes once the confirmation is armed for aborting a merge.
  const bool armed = app.pending_confirmation() == PendingConfirmation::abort_merge();
  out.push_back(button("git.abort-merge", abort_label(app.snapshot().in_progress, armed),
                       *memory.abort_merge_button, [](GitClientApp& a) {
                         const PendingConfirmation armed_before = a.take_confirmation();
                         effects::abort_merge_button(a, armed_before);
                       }));
}

void branches_controls(const GitClientApp& app, const WindowMemory& memory,
                       std::vector<SemanticControl>& out) {
  if (memory.branch_input) {
    out.push_back(text_field(app.branch_input(), "git.new-branch-name", "New branch name",
                             FocusedInput::BranchName, branch_input_of));
  }
  if (memory.branch_button) {
    out.push_back(button("git.create-branch", "Create branch", *memory.branch_button,
                         [](GitClientApp& a) { effects::create_branch(a); }));
    // The create button is disabled while the name is blank, and perform_semantic_action refuses
    // disabled controls.
    if (is_blank(app.branch_input().text())) out.back().node.disabled = true;
  }
  for (const BranchesControl& c : memory.branches_controls) {
    auto effect = [c](GitClientApp& a) {
      const PendingConfirmation armed = a.take_confirmation();
      effects::branches_control(a, c, armed);
    };
    switch (c.action) {
      case BranchesAction::Remote: {
        // Both tables are indexed by the operation's numeric value, in the order fetch, pull,
        // push.
        static constexpr const char* ids[] = {"git.remote.fetch", "git.remote.pull",
                                              "git.remote.push"};
        static constexpr const char* labels[] = {"Fetch from remote", "Pull from remote",
                                                 "Push to remote"};
        const auto n = static_cast<std::size_t>(c.operation);
        out.push_back(button(ids[n], labels[n], c.rect, effect));
        break;
      }
      case BranchesAction::Checkout:
        out.push_back(
            button("git.branch.checkout:" + c.branch, "Check out " + c.branch, c.rect, effect));
        break;
      case BranchesAction::Merge:
        out.push_back(button("git.branch.merge:" + c.branch,
                             "Merge " + c.branch + " into the current branch", c.rect, effect));
        break;
      case BranchesAction::Delete: {
        // There are three delete labels: the armed-unmerged wording when an unmerged delete of
        // this branch is armed, "Confirm delete" when a plain delete is armed, and otherwise
        // "Delete".
        const auto& armed = app.pending_confirmation();
        std::string label = "Delete " + c.branch;
        if (armed.branch == c.branch &&
            armed.kind == PendingConfirmation::Kind::DeleteUnmergedBranch) {
          label = std::string(armed_delete_label(true)) + " " + c.branch;
        } else if (armed == PendingConfirmation::delete_branch(c.branch)) {
          label = "Confirm delete " + c.branch;
        }
        out.push_back(button("git.branch.delete:" + c.branch, label, c.rect, effect));
        break;
      }
      case BranchesAction::Apply:
        out.push_back(button(fmt::format("git.stash.apply:{}", c.stash),
                             fmt::format("Apply stash {}", c.stash), c.rect, effect));
        break;
      case BranchesAction::Pop:
        out.push_back(button(fmt::format("git.stash.pop:{}", c.stash),
                             fmt::format("Pop stash {}", c.stash), c.rect, effect));
        break;
      case BranchesAction::Drop: {
        // The label changes to "Confirm drop" only when this stash's drop is the armed
        // confirmation.
        const bool armed = app.pending_confirmation() == PendingConfirmation::drop_stash(c.stash);
        out.push_back(button(fmt::format("git.stash.drop:{}", c.stash),
                             fmt::format("{} stash {}", armed ? "Confirm drop" : "Drop", c.stash),
                             c.rect, effect));
        break;
      }
      case BranchesAction::DeleteTag: {
        const bool armed = app.pending_confirmation() == PendingConfirmation::delete_tag(c.tag);
        out.push_back(button("git.tag.delete:" + c.tag,
                             (armed ? "Confirm delete tag " : "Delete tag ") + c.tag, c.rect,
                             effect));
        break;
      }
    }
  }
}

std::vector<SemanticControl> semantic_controls(const GitClientApp& app) {
  const WindowMemory& memory = app.window_memory();
  std::vector<SemanticControl> out;
  // With no repository, only the path field, the open button and the recent rows exist.
  if (memory.empty_state) {
    if (memory.path_input) {
      out.push_back(text_field(app.path_input(), "git.open-path", "Repository path",
                               FocusedInput::RepositoryPath, path_input_of));
    }
    if (memory.open_button) {
      out.push_back(button("git.open-repository", "Open repository", *memory.open_button,
                           [](GitClientApp& a) { a.open_repository(); }));
    }
    for (std::size_t i = 0; i < memory.recent_rows.size(); ++i) {
      const auto& row = memory.recent_rows[i];
      out.push_back(button(
          fmt::format("git.recent:{}", i), row.missing ? row.root + " (missing)" : row.root,
          row.rect, [root = row.root](GitClientApp& a) { a.open_repository_at(root); },
          AccessRole::ListItem));
      // Missing recent repositories keep their node, but it is disabled and its label notes the
      // missing state.
      out.back().node.disabled = row.missing;
    }
    return out;
  }
  if (memory.navigation_toggle) {
    out.push_back(
        button("git.navigation-toggle",
               app.navigation_open() ? "Hide repository navigation" : "Show repository navigation",
               *memory.navigation_toggle, effects::toggle_navigation));
  }
  // Cancel is offered only while a remote job runs, even if the button was recorded.
  if (memory.cancel_remote_button && app.busy()) {
    out.push_back(button("git.cancel-remote", "Cancel", *memory.cancel_remote_button,
                         [](GitClientApp& a) { a.cancel_remote(); }));
  }
  if (memory.status_line) {
    SemanticControl status;
    status.node = AccessNode::make("git.status", AccessRole::StatusMessage, status_line(app).text,
                                   *memory.status_line);
    // Like the banner, the status line is only read; performing it does nothing.
    status.perform = [](GitClientApp&, const SemanticAction&, varo_ui::EventContext&) {
      return false;
    };
    out.push_back(std::move(status));
  }
  // Indexed by the Screen value, in the order changes, history, branches.
  static constexpr const char* tab_ids[] = {"git.screen.changes", "git.screen.history",
                                            "git.screen.branches"};
  for (const auto& [screen, rect] : memory.tabs) {
    const Screen target = screen;
    SemanticControl tab = button(
        tab_ids[static_cast<int>(screen)], screen_tab_title(screen), rect,
        [target](GitClientApp& a) { a.set_screen(target); }, AccessRole::Tab);
    // The current screen's tab has the value "selected"; the others have an empty value.
    tab.node.value = app.screen() == screen ? "selected" : "";
    out.push_back(std::move(tab));
  }
  if (memory.diff_layout_control) {
    auto c = button("git.diff-layout", "Diff layout", *memory.diff_layout_control,
                    effects::toggle_diff_layout, AccessRole::Toggle);
    c.node.value = std::string(diff_layout_name(app.view_settings().diff_layout));
    out.push_back(std::move(c));
  }
  if (memory.syntax_toggle) {
    auto c = button("git.syntax-highlight", "Syntax highlighting", *memory.syntax_toggle,
                    effects::toggle_syntax, AccessRole::Toggle);
    c.node.value = app.view_settings().syntax_highlight ? "on" : "off";
    out.push_back(std::move(c));
  }
  // This order is the order of nodes in the tree after the window-level controls.
  banner_controls(app, memory, out);
  changes_controls(app, memory, out);
  diff_controls(app, memory, out);
  history_controls(app, memory, out);
  branches_controls(app, memory, out);
  return out;
}

}  // namespace

AccessNode accessibility(const GitClientApp& app) {
  // The window node has an empty identifier, so semantic actions on it find no control.
  AccessNode root =
      AccessNode::make("", AccessRole::Window, "Git Client", app.window_memory().window);
  // The description reflects, in order of priority, a running remote job, having no repository,
  // loading, and the normal state.
  if (app.busy()) {
    root.description = app.localized(RemoteText::Running);
  } else if (app.no_repository()) {
    root.description = "Open a repository";
  } else if (app.loading()) {
    root.description = "Loading repository";
  } else {
    root.description = "Repository changes, history, branches and remotes";
  }
  std::vector<AccessNode> children;
  std::vector<AccessNode> tabs;
  // Tabs are held back and grouped. The group is placed just before the diff layout node when that
  // node follows, and otherwise at the end.
  for (SemanticControl& c : semantic_controls(app)) {
    if (c.node.role == AccessRole::Tab) {
      tabs.push_back(std::move(c.node));
      continue;
    }
    if (!tabs.empty() && c.node.id == "git.diff-layout") {
      children.push_back(AccessNode::make("", AccessRole::Group, "Repository view")
                             .with_children(std::move(tabs)));
      tabs.clear();
    }
    children.push_back(std::move(c.node));
  }
  if (!tabs.empty()) {
    children.push_back(
        AccessNode::make("", AccessRole::Group, "Repository view").with_children(std::move(tabs)));
  }
  root.with_children(std::move(children));
  return root;
}

bool perform_semantic_action(GitClientApp& app, std::string_view id, const SemanticAction& action,
                             varo_ui::EventContext& context) {
  // The controls are rebuilt from the last frame and the first identifier match decides. A
  // disabled control or an unknown identifier returns false.
  for (SemanticControl& c : semantic_controls(app)) {
    if (c.node.id == id) {
      if (c.node.disabled) return false;
      return c.perform(app, action, context);
    }
  }
  return false;
}

}  // namespace git_client::main_window
