#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "varo_ui/geometry.hpp"
#include "views/branches_panel.hpp"
#include "views/changes_panel.hpp"
#include "views/diff_view.hpp"
#include "views/three_way_view.hpp"
#include "views/scroll_area.hpp"
#include "views/window_state_types.hpp"

namespace git_client {

// Every scrollable list and pane of the window.
enum class ScrollRegion {
  ChangesList,
  Diff,
  History,
  CommitDetails,
  CommitDiff,
  BranchesCard,
  TagsCard,
  StashesCard,
  RemotesCard
};

// Where the keyboard works on the Changes screen when no text box has focus; the commit box is
// the third place, focused as a text box.
enum class ChangesFocus { Files, Diff };

// The hunk "n" and "p" moved to, for the diff at `scroll`: once the diff scrolls, or another file
// is selected, the current hunk is again the one at the top of the view.
struct KeyboardHunk {
  SelectedChange file;
  std::size_t hunk = 0;
  double scroll = 0;
};

// What one frame's drawing leaves for input routing: every hit rectangle and the panels' hit
// lists, replaced on every frame. Plus the two pieces of window state that only the window
// reads: the Changes list's scroll offset and the pointer position.
struct WindowMemory {
  varo_ui::Rect window;
  bool empty_state = false;

  // Header
  std::optional<varo_ui::Rect> navigation_toggle;
  std::vector<std::pair<Screen, varo_ui::Rect>> tabs;
  std::optional<varo_ui::Rect> diff_layout_control;
  std::optional<varo_ui::Rect> syntax_toggle;
  std::optional<varo_ui::Rect> status_line;
  std::optional<varo_ui::Rect> cancel_remote_button;
  // The banner of a merge, cherry-pick or revert in progress, and its "Abort merge" button.
  std::optional<varo_ui::Rect> operation_banner;
  std::optional<varo_ui::Rect> abort_merge_button;
  std::optional<varo_ui::Rect> continue_button;
  std::optional<varo_ui::Rect> skip_button;

  // Navigation pane and content
  bool pane_overlay = false;
  bool pane_drawn = false;
  varo_ui::Rect pane;
  varo_ui::Rect content;

  // Empty state
  std::optional<varo_ui::Rect> path_input;
  std::optional<varo_ui::Rect> open_button;
  struct RecentRow {
    varo_ui::Rect rect;
    std::string root;
    bool missing = false;
  };
  std::vector<RecentRow> recent_rows;

  // Changes screen
  std::vector<ChangesControl> changes_controls;
  std::optional<varo_ui::Rect> message_field;
  std::optional<varo_ui::Rect> changes_list;
  std::optional<varo_ui::Rect> discard_button;
  std::optional<varo_ui::Rect> hook_output_field;  // the expanded hook output
  std::optional<varo_ui::Rect> diff_view;
  std::vector<HunkControl> hunk_controls;
  std::vector<ConflictControl> conflict_controls;  // the three-way view's sides, per conflict

  // History screen
  std::optional<varo_ui::Rect> history_list;
  std::vector<varo_ui::Rect> history_rows;
  std::optional<varo_ui::Rect> commit_details;
  std::vector<varo_ui::Rect> commit_file_rows;       // the selected commit's changed files
  std::optional<varo_ui::Rect> commit_diff_view;     // the selected changed file's diff
  std::optional<varo_ui::Rect> tag_button;           // "Tag…" on the selected commit
  std::optional<varo_ui::Rect> rebase_button;        // "Rebase from here…" on it
  std::optional<varo_ui::Rect> show_message_button;  // under a message cut short
  // The control the press being handled landed on: an armed confirmation holds in its row.
  std::optional<varo_ui::Rect> pressed_control;
  // The commit whose message is shown whole, line by line, after "Show the whole message".
  std::optional<std::string> message_in_full_for;

  // Branches screen
  std::vector<BranchesControl> branches_controls;
  std::optional<varo_ui::Rect> branch_input;
  std::optional<varo_ui::Rect> branch_button;

  // The scrollable areas as drawn, in drawing order (a later one lies over an earlier one).
  std::vector<std::pair<ScrollRegion, ScrollArea>> scroll_areas;
  // An offset moved by this frame's drawing: another frame shows it.
  bool scroll_settling = false;

  // Whether frames must keep coming for scrolling to finish.
  bool scroll_moving() const {
    return scroll_settling || reveal_selection || !scroll_targets.empty();
  }

  // Window state kept across frames
  // How much of the window its frames have drawn so far: while the repository loads, the very
  // first shows only the repository's name and the loading state.
  enum class Drawn { Nothing, Title, Whole };
  Drawn drawn = Drawn::Nothing;
  double changes_scroll = 0;
  std::array<double, 4> card_scroll{};  // the Branches screen's four cards
  varo_ui::Point pointer;
  // Where smooth wheel scrolling is heading, per region still moving.
  std::vector<std::pair<ScrollRegion, double>> scroll_targets;
  // A scrollbar thumb held by the pointer: where it was grabbed and the offset then.
  struct ScrollDrag {
    ScrollRegion region;
    double pointer_y = 0;
    double offset = 0;
  };
  std::optional<ScrollDrag> scroll_drag;
  // After an arrow key moved the selection: its row is scrolled into view on the next frames.
  bool reveal_selection = false;
  double wheel_line_height = 17;  // the body text's line height, as last drawn
  // The lines picked in the shown diff; whether the pointer is held since a press on one.
  DiffLinePicker line_picker;
  bool picking_lines = false;
  ChangesFocus changes_focus = ChangesFocus::Files;
  std::optional<KeyboardHunk> keyboard_hunk;
  // A key that focused a text box: the text event the same key press brings next is not typed.
  bool drop_next_text = false;
  // The selected diff's wrapped rows, rebuilt only when the diff or the pane's width changes.
  DiffWrapLayout diff_wrap;
  SplitWrapLayout split_wrap;

  // Drops everything the previous frame drew, keeping the window state.
  void clear_frame() {
    WindowMemory fresh;
    fresh.drawn = drawn;
    fresh.changes_scroll = changes_scroll;
    fresh.card_scroll = card_scroll;
    fresh.pointer = pointer;
    fresh.scroll_targets = std::move(scroll_targets);
    fresh.scroll_drag = scroll_drag;
    fresh.reveal_selection = reveal_selection;
    fresh.wheel_line_height = wheel_line_height;
    fresh.line_picker = std::move(line_picker);
    fresh.picking_lines = picking_lines;
    fresh.changes_focus = changes_focus;
    fresh.keyboard_hunk = keyboard_hunk;
    fresh.diff_wrap = std::move(diff_wrap);
    fresh.split_wrap = std::move(split_wrap);
    fresh.drop_next_text = drop_next_text;
    fresh.message_in_full_for = std::move(message_in_full_for);
    *this = std::move(fresh);
  }
};

}  // namespace git_client
