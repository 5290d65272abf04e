/*
 * Turns pointer presses and drags over the shown diff into a line selection held by the window
 * memory's DiffLinePicker. Each entry point finds the diff and line under the pointer with
 * target_at and calls the picker's follow with that diff and side before changing anything. press
 * sets picking_lines, so drag calls keep extending the range until release clears the flag.
 * picked_lines reads the selection back one hunk at a time.
 */
#include "app/window/diff_line_picking.hpp"

#include "app/git_client_app.hpp"
#include "app/window/window_texts.hpp"

namespace git_client::main_window::line_picking {
namespace {

// The shown diff whose lines may be picked, with the line under `p`.
struct PickTarget {
  // A null diff means nothing under the pointer can be picked; line stays empty when the point
  // misses every line.
  const DiffModel* diff = nullptr;
  bool staged = false;
  std::optional<std::size_t> line;
};

// Returns an empty target when there is no selected file, no diff, or no drawn diff view, or when
// diff_lines_pickable refuses the view. The staged flag is true only for the Staged area.
PickTarget target_at(GitClientApp& app, varo_ui::Point p) {
  const WindowMemory& memory = app.window_memory();
  const SelectedFile selected = selected_file(app);
  if (!selected.file || !selected.diff || !memory.diff_view) return {};
  const bool split = app.view_settings().diff_layout == DiffLayout::Split;
  const bool wrap = app.view_settings().wrap_lines;
  const DiffViewInput input{*selected.diff,
                            selected.area == ChangeArea::Staged,
                            std::nullopt,
                            std::nullopt,
                            split,
                            false,
                            app.diff_scroll(),
                            selected.area == ChangeArea::Untracked};
  if (!diff_lines_pickable(input)) return {};
  // Only the wrap layout in use is passed. The unified wrap goes in when wrapping without split,
  // the split wrap when wrapping in split, and neither when wrapping is off.
  return {selected.diff, input.staged,
          diff_line_at(*selected.diff, split, app.diff_scroll(), *memory.diff_view, p,
                       wrap && !split ? &memory.diff_wrap : nullptr,
                       wrap && split ? &memory.split_wrap : nullptr)};
}

}  // namespace

bool press(GitClientApp& app, varo_ui::Point p, const varo_ui::Modifiers& modifiers) {
  const PickTarget target = target_at(app, p);
  if (!target.diff || !target.line) return false;
  DiffLinePicker& picker = app.window_memory().line_picker;
  // follow runs before press, so the picker is matched to this diff and side before the selection
  // changes.
  picker.follow(*target.diff, target.staged);
  picker.press(*target.diff, *target.line, modifiers.shift, modifiers.ctrl);
  // A Ctrl press toggles a single line and starts no drag, so picking_lines stays false and drag
  // ignores movement until the next plain or Shift press.
  app.window_memory().picking_lines = !modifiers.ctrl;
  return true;
}

void drag(GitClientApp& app, varo_ui::Point p) {
  // Moves that are not part of a drag begun on a line are ignored.
  if (!app.window_memory().picking_lines) return;
  const PickTarget target = target_at(app, p);
  if (!target.diff || !target.line) return;
  DiffLinePicker& picker = app.window_memory().line_picker;
  picker.follow(*target.diff, target.staged);
  picker.drag_to(*target.diff, *target.line);
}

void release(GitClientApp& app) {
  app.window_memory().picking_lines = false;
}

// The picker is matched to the selected diff and side before being asked, just as press and drag
// do.
std::optional<LineSelection> picked_lines(GitClientApp& app, std::size_t hunk) {
  const SelectedFile selected = selected_file(app);
  if (!selected.diff) return std::nullopt;
  DiffLinePicker& picker = app.window_memory().line_picker;
  picker.follow(*selected.diff, selected.area == ChangeArea::Staged);
  return picker.lines_of_hunk(*selected.diff, hunk);
}

}  // namespace git_client::main_window::line_picking
