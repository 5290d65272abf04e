/*
 * Handles keys on the Changes screen and moves between a diff's hunks by keyboard. DiffRows maps
 * diff lines to rows as the last frame drew them: one row per line, split pairs, or the wrapped
 * layouts kept in window memory. This lets a scroll offset in DIFF_ROW_HEIGHT units convert to a
 * hunk, and a hunk back to a scroll. The current hunk is the one the last keyboard move chose,
 * while the file and scroll stay the same; otherwise it is the hunk at the top of the view.
 * changes_key takes in turn the commit shortcut, Tab focus cycling, the file toggle and
 * single-letter keys.
 */
#include "app/window/window_keys.hpp"

#include <algorithm>
#include <cmath>

#include "app/git_client_app.hpp"
#include "app/window/window_effects.hpp"
#include "app/window/window_texts.hpp"
#include "views/diff_view.hpp"

namespace git_client::main_window::keys {
namespace {

bool plain(const varo_ui::KeyPressed& key) {
  return !key.modifiers.any_command() && !key.modifiers.shift;
}

// Shift is allowed here, unlike plain().
bool is_character(const varo_ui::KeyPressed& key, char32_t c) {
  return key.key == varo_ui::Key::Character && key.character == c && !key.modifiers.any_command();
}

bool split_layout(const GitClientApp& app) {
  return app.view_settings().diff_layout == DiffLayout::Split;
}

// The wrapped layout the last frame drew `model` with, if it did wrap it.
const DiffWrapLayout* wrapped(const GitClientApp& app, const DiffModel& model) {
  const DiffWrapLayout& wrap = app.window_memory().diff_wrap;
  // A stored layout is used only when wrapping is on, the layout kind matches, and its line count
  // equals the model's. This rejects a layout left over from another diff.
  if (!app.view_settings().wrap_lines || split_layout(app)) return nullptr;
  if (wrap.line_count() != model.lines.size()) return nullptr;
  return &wrap;
}

// The wrapped split layout the last frame drew `model` with, if it did wrap it.
const SplitWrapLayout* split_wrapped(const GitClientApp& app, const DiffModel& model) {
  const SplitWrapLayout& wrap = app.window_memory().split_wrap;
  if (!app.view_settings().wrap_lines || !split_layout(app) || !wrap.fits(model)) return nullptr;
  return &wrap;
}

// The diff's rows as drawn: one per line, the split layout's pairs, or the wrapped rows.
struct DiffRows {
  const DiffModel& model;
  bool split;
  const DiffWrapLayout* wrap;
  const SplitWrapLayout* split_wrap;
  std::vector<SplitRow> split_rows;

  DiffRows(const GitClientApp& app, const DiffModel& m)
      : model(m),
        split(split_layout(app)),
        wrap(wrapped(app, m)),
        split_wrap(split_wrapped(app, m)) {
    // Pairs are built only for an unwrapped split layout; a wrapped one carries its own pairs.
    if (split && !split_wrap) split_rows = build_split_rows(model);
  }
  std::size_t count() const {
    if (wrap) return wrap->row_count();
    if (split_wrap) return split_wrap->row_count();
    return split ? split_rows.size() : model.lines.size();
  }
  std::size_t line_of_row(std::size_t row) const {
    if (wrap) return wrap->line_at_row(row);
    if (!split) return row;
    const SplitRow& r =
        split_wrap ? split_wrap->pairs()[split_wrap->pair_at_row(row)] : split_rows[row];
    return r.right ? *r.right : r.left.value_or(0);
  }
  std::size_t row_of_line(std::size_t line) const {
    if (wrap) return wrap->first_row(line);
    if (split_wrap) return split_wrap->first_row(split_wrap->pair_of_line(line));
    if (!split) return line;
    // A line found in no pair maps to row 0.
    for (std::size_t r = 0; r < split_rows.size(); ++r) {
      if (split_rows[r].left == line || split_rows[r].right == line) return r;
    }
    return 0;
  }
};

// The hunk of the row at the top of the view; a row at least half hidden counts as scrolled past.
std::size_t hunk_at_top(const GitClientApp& app, const DiffModel& model) {
  // Callers reach this only with at least one hunk, since model.hunks.size() − 1 is used as a
  // bound.
  const DiffRows rows(app, model);
  if (rows.count() == 0) return 0;
  // Rounding puts the boundary at half a row. With 20-pixel rows, scroll 30 gives floor(1.5 + 0.5)
  // = row 2, while scroll 29 gives floor(1.95) = row 1.
  const double first = std::floor(app.diff_scroll() / DIFF_ROW_HEIGHT + 0.5);
  const std::size_t row =
      std::min(rows.count() - 1, static_cast<std::size_t>(std::max(0.0, first)));
  const std::size_t line = rows.line_of_row(row);
  return std::min(model.lines[line].hunk, model.hunks.size() - 1);
}

// Brings hunk `hunk` to the top of the view, as far as the diff scrolls, and makes it current.
void move_to_hunk(GitClientApp& app, const SelectedFile& selected, std::size_t hunk) {
  const DiffModel& model = *selected.diff;
  const DiffRows rows(app, model);
  const double top =
      DIFF_ROW_HEIGHT * static_cast<double>(rows.row_of_line(model.hunks[hunk].line_start));
  const WindowMemory& memory = app.window_memory();
  // The scroll stops at the diff's limit. keyboard_hunk records the scroll actually set, so
  // current_hunk keeps the chosen hunk even when a late hunk cannot reach the top, where
  // hunk_at_top would report an earlier one.
  app.set_diff_scroll(std::min(top, diff_scroll_limit(rows.count(), memory.content.height())));
  app.window_memory().keyboard_hunk =
      KeyboardHunk{SelectedChange{selected.area, selected.index}, hunk, app.diff_scroll()};
}

void step_hunk(GitClientApp& app, int delta) {
  const SelectedFile selected = selected_file(app);
  if (!selected.diff || selected.diff->hunks.empty()) return;
  const auto current = current_hunk(app);
  if (!current) return;
  const auto last = static_cast<long long>(selected.diff->hunks.size()) - 1;
  // Stepping stops at the first and last hunk; it does not wrap around.
  const auto next = std::clamp(static_cast<long long>(*current) + delta, 0LL, last);
  move_to_hunk(app, selected, static_cast<std::size_t>(next));
}

// "s" stages a hunk of an unstaged or untracked file, "u" unstages one of a staged file.
void hunk_key(GitClientApp& app, bool stage) {
  const SelectedFile selected = selected_file(app);
  // Ignores 's' on a staged file and 'u' on an unstaged or untracked one.
  if (!selected.file || (selected.area == ChangeArea::Staged) == stage) return;
  if (const auto hunk = current_hunk(app)) effects::hunk_operation(app, *hunk, false);
}

void toggle_selected_file(GitClientApp& app) {
  if (const auto& selection = app.selected_change()) {
    // Taking the confirmation consumes it, so a pending confirmation is used at most once.
    const PendingConfirmation armed = app.take_confirmation();
    app.stage_or_unstage_file(selection->area, selection->index, armed);
  }
}

// Files → diff → commit box → files; backwards with Shift.
void cycle_focus(GitClientApp& app, bool backwards) {
  WindowMemory& memory = app.window_memory();
  const bool in_box = app.focus() == FocusedInput::CommitMessage;
  enum {
    Files,
    Diff,
    Box
  } at = in_box ? Box : (memory.changes_focus == ChangesFocus::Diff ? Diff : Files);
  static constexpr int order_count = 3;
  // Adding 2 modulo 3 steps back one place. Example: Files (0) backwards gives 2, the commit box.
  const int next = (static_cast<int>(at) + (backwards ? order_count - 1 : 1)) % order_count;
  if (next == Box) {
    app.set_focus(FocusedInput::CommitMessage);
    return;
  }
  app.set_focus(FocusedInput::None);
  memory.changes_focus = next == Diff ? ChangesFocus::Diff : ChangesFocus::Files;
}

}  // namespace

std::size_t diff_row_count(const GitClientApp& app, const DiffModel& model) {
  return DiffRows(app, model).count();
}

bool is_commit_shortcut(const varo_ui::KeyPressed& key) {
  return key.key == varo_ui::Key::Enter && key.modifiers.ctrl && !key.modifiers.alt &&
         !key.modifiers.super;
}

std::optional<std::size_t> current_hunk(const GitClientApp& app) {
  const SelectedFile selected = selected_file(app);
  if (!selected.diff || selected.diff->hunks.empty()) return std::nullopt;
  const auto& moved = app.window_memory().keyboard_hunk;
  // The remembered hunk counts only for the same file and the exact same scroll. Any other
  // scrolling falls back to the hunk at the top.
  if (moved && moved->file == SelectedChange{selected.area, selected.index} &&
      moved->scroll == app.diff_scroll() && moved->hunk < selected.diff->hunks.size()) {
    return moved->hunk;
  }
  return hunk_at_top(app, *selected.diff);
}

// Consumes only a Tab without command modifiers on the Changes screen, returning false otherwise
// so the key goes on.
bool commit_box_key(GitClientApp& app, const varo_ui::KeyPressed& key) {
  if (app.screen() != Screen::Changes || key.key != varo_ui::Key::Tab ||
      key.modifiers.any_command()) {
    return false;
  }
  cycle_focus(app, key.modifiers.shift);
  return true;
}

bool changes_key(GitClientApp& app, const varo_ui::KeyPressed& key) {
  if (app.screen() != Screen::Changes) return false;
  // The shortcut allows Shift but not Alt or Super. It clears any armed confirmation before
  // committing.
  if (is_commit_shortcut(key)) {
    app.arm_confirmation(PendingConfirmation::none());
    app.commit_from_window();
    return true;
  }
  if (key.key == varo_ui::Key::Tab && !key.modifiers.any_command()) {
    cycle_focus(app, key.modifiers.shift);
    return true;
  }
  const bool on_file = app.window_memory().changes_focus == ChangesFocus::Files;
  // Enter and space toggle staging only while the file list has focus.
  if (on_file && ((key.key == varo_ui::Key::Enter && plain(key)) || is_character(key, U' '))) {
    toggle_selected_file(app);
    return true;
  }
  if (key.key != varo_ui::Key::Character || key.modifiers.any_command()) return false;
  switch (key.character) {
    case U's':
      hunk_key(app, true);
      return true;
    case U'u':
      hunk_key(app, false);
      return true;
    case U'n':
      step_hunk(app, +1);
      return true;
    case U'p':
      step_hunk(app, -1);
      return true;
    case U'c':
      // Without a message field the key is not consumed.
      if (!app.window_memory().message_field) return false;
      app.set_focus(FocusedInput::CommitMessage);
      // The press's own text event follows; it is not typed into the box.
      app.window_memory().drop_next_text = true;
      return true;
    default:
      return false;
  }
}

}  // namespace git_client::main_window::keys
