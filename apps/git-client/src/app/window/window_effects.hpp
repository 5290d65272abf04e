#pragma once

#include <cstddef>

#include "varo_ui/event.hpp"
#include "views/branches_panel.hpp"
#include "views/changes_panel.hpp"
#include "views/diff_view.hpp"
#include "views/three_way_view.hpp"
#include "views/window_state_types.hpp"

namespace git_client {

class GitClientApp;

// What the window's controls do. Clicks, keys and semantic actions all come here, and from here
// go to the application's state operations, which apply the busy rule.
namespace main_window::effects {

// `armed` is the confirmation that was pending when the press began (every press disarms
// first; a press on the armed control then performs it).
// `armed` as for the controls below: the Commit button confirms a pending amend.
void changes_control(GitClientApp& app, const ChangesControl& control,
                     const PendingConfirmation& armed = PendingConfirmation::none());
void hunk_control(GitClientApp& app, const HunkControl& control, const PendingConfirmation& armed);
// Takes a side for one conflict of the three-way view.
void conflict_control(GitClientApp& app, const ConflictControl& control);
void discard_file_button(GitClientApp& app, const PendingConfirmation& armed);
// A branch's ✕ arms; the armed ✕ deletes. A branch found not fully merged arms the second,
// explicit confirmation ("Delete unmerged branch?"), which deletes with force.
void branches_control(GitClientApp& app, const BranchesControl& control,
                      const PendingConfirmation& armed);
// The operation banner's "Abort merge": arms, then aborts.
void abort_merge_button(GitClientApp& app, const PendingConfirmation& armed);
// The banner's Continue and Skip commit: act on whatever merge, cherry-pick or revert is stopped.
void continue_stopped(GitClientApp& app);
void skip_stopped_commit(GitClientApp& app);

void toggle_navigation(GitClientApp& app);
void close_overlay_pane(GitClientApp& app);
void toggle_diff_layout(GitClientApp& app);
void toggle_syntax(GitClientApp& app);
void create_branch(GitClientApp& app);
// Ctrl+Z and Ctrl+Shift+Z outside text boxes: the repository's last action undone, or the one
// undone last done again.
void undo_or_redo(GitClientApp& app, bool redo);
// Shows the selected commit's whole message, line by line, in place of its start.
void show_whole_message(GitClientApp& app);

// Moves the selection of the current screen by one entry down (+1) or up (-1).
void move_selection(GitClientApp& app, int delta);
// Home, End, PageUp and PageDown in History: the first commit, the last one read so far (the
// list reads on as it shows it), or a list's height of rows up or down.
void move_selection_by_page(GitClientApp& app, varo_ui::Key key);

// Stages, unstages or discards one hunk of the selected file.
void hunk_operation(GitClientApp& app, std::size_t hunk, bool discard);

}  // namespace main_window::effects
}  // namespace git_client
