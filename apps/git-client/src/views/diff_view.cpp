/*
 * Draws a file's diff into a view rectangle, unified or split side by side, with or without
 * wrapped rows, and returns where each hunk's buttons were drawn so pointer code can act on them.
 * It also answers the matching geometry questions: which line a point is on, how many rows the
 * diff takes, how many columns fit in a row and how far it scrolls. Each of these uses the same
 * row height, the same scroll offset and the same choice between a wrap layout and one row per
 * line, so drawing and hit testing agree. A wrap layout is used only when it matches the model;
 * otherwise each line is one row.
 */
#include "views/diff_view.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "diff/conflict_blocks.hpp"
#include "views/code_text.hpp"
#include "views/panel_drawing.hpp"
#include "views/shown_text.hpp"

namespace git_client {
namespace {

using varo_ui::Rect;

constexpr double BUTTON_TEXT_SIZE = 11;
// Taken off the visible height in diff_scroll_limit.
constexpr double HEADER_HEIGHT = 36;

struct RowSpan {
  std::size_t first = 0;
  std::size_t end = 0;  // one past the last visible row
};

// Rows whose bottom is not above `top` and whose top is not below `bottom`.
RowSpan visible_rows(const Rect& view, double scroll, std::size_t count) {
  // first starts a row early and end is one row past the last full row, giving a row of slack at
  // each edge that row_visible or the callers' own checks trim. For example, a scroll of 2.5 rows
  // gives first = floor(1.5) = 1.
  const double first = std::floor((scroll - DIFF_ROW_HEIGHT) / DIFF_ROW_HEIGHT);
  const double last = std::floor((view.height() + scroll) / DIFF_ROW_HEIGHT);
  RowSpan span;
  span.first = first < 0 ? 0 : static_cast<std::size_t>(first);
  // end is capped at count, so a view taller than the diff stops at its last row.
  span.end = last < 0 ? 0 : std::min(count, static_cast<std::size_t>(last) + 1);
  // Keeps first no greater than end when the scroll is past every row.
  if (span.first > span.end) span.first = span.end;
  return span;
}

// True when the row overlaps the view at all, touching edges included.
bool row_visible(const Rect& view, double y) {
  return y + DIFF_ROW_HEIGHT >= view.y0 && y <= view.y1;
}

// A line with no number on that side shows nothing.
std::string line_number(const std::optional<uint32_t>& n) {
  return n ? std::to_string(*n) : std::string();
}

// "<<<<<<<" and a space or nothing: where git's conflict begins.
bool has_conflict_start(std::string_view text) {
  // The check on the first character skips the full marker test for most lines.
  return text.starts_with('<') && has_conflict_marker_line(text);
}

// The buttons of the hunks drawn in this frame.
struct HunkButtons {
  varo_ui::Scene& scene;
  varo_ui::TextRenderer& text;
  const varo_ui::Theme& theme;
  const DiffViewInput& input;
  const Rect& view;  // presses are taken only inside it
  std::vector<HunkControl> controls;

  // Draws one button ending at `right`; returns its left edge.
  double button(std::size_t hunk, HunkControlKind kind, std::string_view label, double right,
                double row_top, bool highlighted) {
    // The label's width plus 10 pixels of padding on each side.
    const double width =
        text.measure_weighted(label, BUTTON_TEXT_SIZE, varo_ui::kWeightMedium) + 20;
    const Rect rect{right - width, row_top + 2, right, row_top + DIFF_ROW_HEIGHT - 2};
    varo_ui::Color fill = panel::raised_surface(theme);
    varo_ui::Color label_colour = theme.secondary_text;
    if (highlighted) {
      // Highlighted, a stage button takes the accent colour and a discard button the deleted
      // colour.
      fill = kind == HunkControlKind::StageToggle ? theme.accent : theme.status_deleted;
      label_colour = varo_ui::Color::white();
    }
    scene.fill_rounded_rect(rect, 5, fill);
    text.draw_text_weighted(scene, label, BUTTON_TEXT_SIZE, label_colour,
                            {rect.x0 + 10, rect.y0 + 1.5}, std::nullopt, varo_ui::kWeightMedium);
    // The press target is taller than the drawn button (a finger needs 24 pixels), within the
    // view.
    const double middle = row_top + DIFF_ROW_HEIGHT / 2;
    const Rect target{rect.x0, middle - HUNK_TOUCH_HEIGHT / 2, rect.x1,
                      middle + HUNK_TOUCH_HEIGHT / 2};
    controls.push_back({hunk, target.intersect(view), kind});
    return rect.x0;
  }

  // The hunk's buttons, right to left from `right`; returns the leftmost edge drawn. With
  // picked lines in the hunk they move those lines alone.
  double draw(std::size_t hunk, double right, double row_top) {
    const bool hovered = input.hovered_hunk == hunk;
    if (input.conflict) {
      // In a conflict only hunks holding a conflict start get buttons: Take both, Take theirs and
      // Take ours from right to left, 8 pixels apart and never highlighted.
      if (hunk_conflicts(input.model, hunk).count == 0) return right;
      double left_edge =
          button(hunk, HunkControlKind::TakeBoth, "Take both", right, row_top, false);
      left_edge =
          button(hunk, HunkControlKind::TakeTheirs, "Take theirs", left_edge - 8, row_top, false);
      return button(hunk, HunkControlKind::TakeOurs, "Take ours", left_edge - 8, row_top, false);
    }
    // Any picked line in this hunk turns the labels from hunk to lines.
    const bool lines = input.picker != nullptr && input.picker->any_in_hunk(input.model, hunk);
    const char* toggle = input.staged ? (lines ? "Unstage lines" : "Unstage hunk")
                                      : (lines ? "Stage lines" : "Stage hunk");
    double left_edge = button(hunk, HunkControlKind::StageToggle, toggle, right, row_top, hovered);
    // Discard is offered only for unstaged changes to tracked files.
    if (!input.staged && !input.untracked) {
      const bool armed = input.armed_hunk == hunk;
      // While this hunk is the armed one, the button reads "Discard?" and stays highlighted.
      const char* discard = armed ? "Discard?" : (lines ? "Discard lines" : "Discard");
      left_edge =
          button(hunk, HunkControlKind::Discard, discard, left_edge - 8, row_top, hovered || armed);
    }
    return left_edge;
  }
};

void mark_picked(varo_ui::Scene& scene, const varo_ui::Theme& theme, const Rect& row) {
  // A light accent tint over the row and a solid 3 pixel bar at its left edge.
  scene.fill_rect(row, theme.accent.with_alpha8(60));
  scene.fill_rect({row.x0, row.y0, row.x0 + 3, row.y1}, theme.accent);
}

// A code line's text at `at`, one piece per row when it wraps at `breaks`.
void draw_wrapped_code(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                       const varo_ui::Theme& theme, std::string_view line,
                       const std::vector<std::uint32_t>& breaks, std::string_view language,
                       bool syntax, bool whitespace, varo_ui::Point at) {
  // With no breaks, the whole line is one row with its own trailing whitespace marks.
  if (breaks.empty()) {
    draw_code_text(scene, text, theme, line, language, syntax, at, DIFF_TEXT_SIZE,
                   {whitespace, trailing_whitespace_start(line)});
    return;
  }
  // Only the shown prefix was broken into rows; a longer line's last row ends in "…".
  const ShownPrefix shown = shown_prefix(line);
  // When the line was cut, trailing whitespace is not marked, because the shown text does not
  // reach the line's end.
  const std::size_t trailing = shown.cut ? std::string_view::npos : trailing_whitespace_start(line);
  std::size_t start = 0;
  for (std::size_t k = 0; k <= breaks.size(); ++k) {
    const std::size_t end = k < breaks.size() ? breaks[k] : shown.text.size();
    WhitespaceMarks marks{whitespace, std::string_view::npos};
    // The trailing position becomes relative to the piece. For example, with trailing whitespace
    // from 12, the piece 10 to 20 marks from 2 and the piece 20 to 30 marks from 0.
    if (trailing != std::string_view::npos && trailing < end) {
      marks.trailing_from = trailing > start ? trailing - start : 0;
    }
    std::string piece(shown.text.substr(start, end - start));
    // Only the last row of a cut line gets the ellipsis.
    if (shown.cut && k == breaks.size()) piece += "\u2026";
    draw_code_text(scene, text, theme, piece, language, syntax,
                   {at.x, at.y + DIFF_ROW_HEIGHT * static_cast<double>(k)}, DIFF_TEXT_SIZE, marks);
    start = end;
  }
}

struct UnifiedDrawer {
  varo_ui::Scene& scene;
  varo_ui::TextRenderer& text;
  const varo_ui::Theme& theme;
  const Rect& view;
  const DiffViewInput& input;
  HunkButtons buttons;
  // Makes sure a hunk's buttons are drawn at most once in a frame.
  std::optional<std::size_t> last_button_hunk;
  // Reused row by row for the text that shown_text may build.
  std::string storage;  // a cut line's shown text

  // `breaks`: where a wrapped line's further rows begin (none: one row).
  void row(const DiffLine& line, std::size_t index, double y,
           const std::vector<std::uint32_t>& breaks = {}) {
    // One colour band covers every wrapped row of the line.
    const double height = DIFF_ROW_HEIGHT * static_cast<double>(breaks.size() + 1);
    switch (line.kind) {
      case DiffLineKind::Added:
        scene.fill_rect({view.x0, y, view.x1, y + height}, theme.status_added.with_alpha8(28));
        break;
      case DiffLineKind::Removed:
        scene.fill_rect({view.x0, y, view.x1, y + height}, theme.status_deleted.with_alpha8(28));
        break;
      case DiffLineKind::HunkHeader:
      case DiffLineKind::Meta:
        scene.fill_rect({view.x0, y, view.x1, y + height}, theme.sidebar_background);
        break;
      case DiffLineKind::Context:
        break;
    }
    if (input.picker != nullptr && input.picker->picked(index)) {
      mark_picked(scene, theme, {view.x0, y, view.x1, y + height});
    }
    // The current hunk gets an accent bar on every row except meta lines.
    if (input.current_hunk == line.hunk && line.kind != DiffLineKind::Meta) {
      scene.fill_rect({view.x0, y, view.x0 + 3, y + height}, theme.accent);
    }
    std::optional<double> buttons_left;
    // A rename moves as a whole: its hunks are not the ones either name's own diff has.
    if (line.kind == DiffLineKind::HunkHeader && last_button_hunk != line.hunk &&
        !input.model.old_path && !input.read_only) {
      buttons_left = buttons.draw(line.hunk, view.x1 - 8, y);
      last_button_hunk = line.hunk;
    }
    const double text_top = y + 2;
    // Column positions: old numbers end at 40, new numbers at 84, the separator at 92, the sign at
    // 96 and the code at 110; diff_wrap_columns relies on that 110.
    if (line.old_line) {
      panel::draw_right_aligned_styled(scene, text, line_number(line.old_line), DIFF_TEXT_SIZE,
                                       theme.secondary_text, view.x0 + 40, text_top);
    }
    if (line.new_line) {
      panel::draw_right_aligned_styled(scene, text, line_number(line.new_line), DIFF_TEXT_SIZE,
                                       theme.secondary_text, view.x0 + 84, text_top);
    }
    scene.vline(view.x0 + 92, y, y + height, theme.separator);
    if (line.kind == DiffLineKind::Added) {
      text.draw_text_styled(scene, "+", DIFF_TEXT_SIZE, theme.status_added,
                            {view.x0 + 96, text_top});
    } else if (line.kind == DiffLineKind::Removed) {
      text.draw_text_styled(scene, "-", DIFF_TEXT_SIZE, theme.status_deleted,
                            {view.x0 + 96, text_top});
    }
    switch (line.kind) {
      case DiffLineKind::HunkHeader: {
        // The header text is clipped 8 pixels before the buttons, but never to the left of the
        // view.
        const double clip_right = buttons_left ? std::max(view.x0, *buttons_left - 8) : view.x1;
        scene.push_clip({view.x0, y, clip_right, y + DIFF_ROW_HEIGHT});
        text.draw_text_styled(scene, shown_text(line.text, storage), DIFF_TEXT_SIZE,
                              theme.status_renamed, {view.x0 + 8, text_top});
        scene.pop_clip();
        break;
      }
      case DiffLineKind::Meta:
        text.draw_text_styled(scene, shown_text(line.text, storage), DIFF_TEXT_SIZE,
                              theme.secondary_text, {view.x0 + 96, text_top});
        break;
      case DiffLineKind::Context:
      case DiffLineKind::Added:
      case DiffLineKind::Removed:
        code(line.text, breaks, text_top);
        break;
    }
  }

  void code(std::string_view line, const std::vector<std::uint32_t>& breaks, double top) {
    draw_wrapped_code(scene, text, theme, line, breaks, input.model.language, input.syntax,
                      input.show_whitespace, {view.x0 + 110, top});
  }
};

// One side of a split row, `height` tall; a wrapped code line breaks at `breaks`.
void draw_split_cell(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                     const varo_ui::Theme& theme, const DiffLine& line, bool left_side, double x0,
                     double x1, double y, double height, const std::vector<std::uint32_t>& breaks,
                     bool syntax, bool whitespace, bool picked) {
  const Rect cell{x0, y, x1, y + height};
  switch (line.kind) {
    case DiffLineKind::HunkHeader:
    case DiffLineKind::Meta:
      scene.fill_rect(cell, theme.sidebar_background);
      break;
    case DiffLineKind::Removed:
      // Removed lines are tinted only on the left, added lines only on the right.
      if (left_side) scene.fill_rect(cell, theme.status_deleted.with_alpha8(28));
      break;
    case DiffLineKind::Added:
      if (!left_side) scene.fill_rect(cell, theme.status_added.with_alpha8(28));
      break;
    case DiffLineKind::Context:
      break;
  }
  if (picked) mark_picked(scene, theme, cell);
  const auto& number = left_side ? line.old_line : line.new_line;
  if (number) {
    panel::draw_right_aligned_styled(scene, text, line_number(number), DIFF_TEXT_SIZE,
                                     theme.secondary_text, x0 + 44, y + 2);
  }
  const varo_ui::Point at{x0 + 54, y + 2};
  // Each cell keeps its own storage for text that shown_text builds.
  std::string storage;
  switch (line.kind) {
    case DiffLineKind::HunkHeader:
      text.draw_text_styled(scene, shown_text(line.text, storage), DIFF_TEXT_SIZE,
                            theme.status_renamed, at);
      break;
    case DiffLineKind::Meta:
      text.draw_text_styled(scene, shown_text(line.text, storage), DIFF_TEXT_SIZE,
                            theme.secondary_text, at);
      break;
    default:
      // Each side is read on its own, so code is coloured as plain text there.
      draw_wrapped_code(scene, text, theme, line.text, breaks, "text", syntax, whitespace, at);
      break;
  }
}

// The split layout's pairs as drawn: one row each, or as many as the taller wrapped side.
struct SplitPlacement {
  const SplitWrapLayout* wrap = nullptr;
  // Filled only when no wrap layout is used.
  std::vector<SplitRow> own;  // the pairs, when nothing wraps

  SplitPlacement(const DiffModel& model, const SplitWrapLayout* split_wrap) {
    // A wrap layout built for another model is ignored, and each pair takes one row.
    if (split_wrap != nullptr && split_wrap->fits(model)) {
      wrap = split_wrap;
    } else {
      own = build_split_rows(model);
    }
  }
  const std::vector<SplitRow>& pairs() const { return wrap ? wrap->pairs() : own; }
  std::size_t row_count() const { return wrap ? wrap->row_count() : own.size(); }
  std::size_t first_row(std::size_t pair) const { return wrap ? wrap->first_row(pair) : pair; }
  std::size_t rows_of(std::size_t pair) const { return wrap ? wrap->rows_of(pair) : 1; }
  std::size_t pair_at_row(std::size_t row) const {
    if (wrap) return wrap->pair_at_row(row);
    // Rows past the end map to the last pair; an empty diff gives 0, so callers check the row
    // count first.
    return std::min(row, own.empty() ? 0 : own.size() - 1);
  }
  std::vector<std::uint32_t> breaks(const DiffLine& line) const {
    // Only lines that wrap get breaks, and only with a wrap layout.
    return wrap && wraps(line) ? wrap_breaks(line.text, wrap->columns())
                               : std::vector<std::uint32_t>{};
  }
};

std::vector<HunkControl> draw_split(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                    const varo_ui::Theme& theme, const Rect& view,
                                    const DiffViewInput& input) {
  const SplitPlacement placement(input.model, input.split_wrap);
  const std::vector<SplitRow>& rows = placement.pairs();
  const double middle = (view.x0 + view.x1) / 2;
  const RowSpan span = visible_rows(view, input.scroll, placement.row_count());
  const auto top_of = [&](std::size_t pair) {
    return view.y0 - input.scroll +
           DIFF_ROW_HEIGHT * static_cast<double>(placement.first_row(pair));
  };
  // The pairs with a row in the visible span.
  const std::size_t first = span.first < span.end ? placement.pair_at_row(span.first) : rows.size();
  std::size_t end = first;
  while (end < rows.size() && placement.first_row(end) < span.end) ++end;
  for (int side = 0; side < 2; ++side) {
    const bool left_side = side == 0;
    const double x0 = left_side ? view.x0 : middle;
    const double x1 = left_side ? middle : view.x1;
    // Each side's text stops at its own half.
    scene.push_clip({x0, view.y0, x1, view.y1});
    for (std::size_t r = first; r < end; ++r) {
      const double y = top_of(r);
      const double height = DIFF_ROW_HEIGHT * static_cast<double>(placement.rows_of(r));
      if (y + height < view.y0 || y > view.y1) continue;
      const auto& index = left_side ? rows[r].left : rows[r].right;
      // A pair can hold a line on one side only, for example an added line with nothing facing it.
      if (!index) continue;
      const DiffLine& line = input.model.lines[*index];
      const bool picked = input.picker != nullptr && input.picker->picked(*index);
      draw_split_cell(scene, text, theme, line, left_side, x0, x1, y, height,
                      placement.breaks(line), input.syntax, input.show_whitespace, picked);
    }
    scene.pop_clip();
  }
  scene.vline(middle, view.y0, view.y1, theme.separator);
  // The hunk buttons sit at the right end of each header row, over both halves' background.
  HunkButtons buttons{scene, text, theme, input, view, {}};
  // Renamed files and read-only views get no buttons.
  if (input.model.old_path || input.read_only) return {};
  for (std::size_t r = first; r < end; ++r) {
    const double y = top_of(r);
    // The header is read from the right side of the pair.
    if (!row_visible(view, y) || !rows[r].right) continue;
    const DiffLine& line = input.model.lines[*rows[r].right];
    if (line.kind != DiffLineKind::HunkHeader) continue;
    // Only the pair holding the hunk's first line draws its buttons; the bounds check guards a
    // line whose hunk index is not in hunks.
    const bool first_row_of_hunk = input.model.hunks.size() > line.hunk &&
                                   input.model.hunks[line.hunk].line_start == *rows[r].right;
    if (first_row_of_hunk) buttons.draw(line.hunk, view.x1 - 8, y);
  }
  return std::move(buttons.controls);
}

}  // namespace

// Counts conflict starts, header lines excluded: first counts those in earlier hunks, which gives
// the position of this hunk's first conflict among the file's, and count counts those within it.
// The loop stops at the first later hunk's line, which relies on lines being in hunk order.
HunkConflicts hunk_conflicts(const DiffModel& model, std::size_t hunk) {
  HunkConflicts found;
  for (const DiffLine& line : model.lines) {
    if (line.hunk > hunk) break;
    if (line.kind == DiffLineKind::HunkHeader || !has_conflict_start(line.text)) continue;
    if (line.hunk < hunk) {
      ++found.first;
    } else {
      ++found.count;
    }
  }
  return found;
}

std::vector<HunkControl> draw_diff_view(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                        const varo_ui::Theme& theme, const varo_ui::Rect& view,
                                        const DiffViewInput& input) {
  scene.fill_rect(view, theme.panel_surface);
  const varo_ui::Point notice{view.x0 + 24, view.y0 + 24};
  // A too large, binary or empty diff shows one notice and gives no buttons.
  if (input.model.too_large_bytes) {
    text.draw_text(scene, too_large_notice(*input.model.too_large_bytes), 14, theme.secondary_text,
                   notice);
    return {};
  }
  if (input.model.is_binary) {
    text.draw_text(scene, "Binary file \u2014 no textual diff", 14, theme.secondary_text, notice);
    return {};
  }
  if (input.model.lines.empty()) {
    text.draw_text(scene, "No changes to display", 14, theme.secondary_text, notice);
    return {};
  }
  scene.push_clip(view);
  std::vector<HunkControl> controls;
  if (input.split) {
    controls = draw_split(scene, text, theme, view, input);
  } else {
    UnifiedDrawer drawer{
        scene, text, theme, view, input, {scene, text, theme, input, view, {}}, std::nullopt, {}};
    const auto& lines = input.model.lines;
    // A wrap layout for another line count is ignored, and each line is one row.
    if (input.wrap && input.wrap->line_count() == lines.size()) {
      const DiffWrapLayout& wrap = *input.wrap;
      const RowSpan span = visible_rows(view, input.scroll, wrap.row_count());
      // Starts at the line holding the first visible row and goes on while a line's first row is
      // before the span's end.
      for (std::size_t l = wrap.line_at_row(span.first);
           l < lines.size() && wrap.first_row(l) < span.end; ++l) {
        const double y =
            view.y0 - input.scroll + DIFF_ROW_HEIGHT * static_cast<double>(wrap.first_row(l));
        drawer.row(lines[l], l, y, wrap.breaks(l));
      }
    } else {
      const RowSpan span = visible_rows(view, input.scroll, lines.size());
      for (std::size_t r = span.first; r < span.end; ++r) {
        const double y = view.y0 - input.scroll + DIFF_ROW_HEIGHT * static_cast<double>(r);
        // Drops the slack rows that visible_rows takes in.
        if (!row_visible(view, y)) continue;
        drawer.row(lines[r], r, y);
      }
    }
    controls = std::move(drawer.buttons.controls);
  }
  scene.pop_clip();
  return controls;
}

bool diff_lines_pickable(const DiffViewInput& input) {
  // Lines can be picked only in a tracked, unrenamed, editable diff that is not a conflict.
  return !input.untracked && !input.model.old_path && !input.read_only && !input.conflict;
}

std::optional<std::size_t> diff_line_at(const DiffModel& model, bool split, double scroll,
                                        const varo_ui::Rect& view, varo_ui::Point p,
                                        const DiffWrapLayout* wrap,
                                        const SplitWrapLayout* split_wrap) {
  if (!view.contains(p)) return std::nullopt;
  // The row under the point in content coordinates: for example, a point 1.5 rows below the view's
  // top with one row scrolled gives row floor(2.5) = 2.
  const double row = std::floor((p.y - view.y0 + scroll) / DIFF_ROW_HEIGHT);
  if (row < 0) return std::nullopt;
  const auto r = static_cast<std::size_t>(row);
  if (!split) {
    // A wrapped line takes several rows: the press picks the line those rows show.
    if (wrap != nullptr && wrap->line_count() == model.lines.size()) {
      if (r >= wrap->row_count()) return std::nullopt;
      // A point on any row of a wrapped line gives that line.
      return wrap->line_at_row(r);
    }
    if (r >= model.lines.size()) return std::nullopt;
    return r;
  }
  // A press on any row of a wrapped pair picks the line its side shows there.
  const SplitPlacement placement(model, split_wrap);
  if (r >= placement.row_count()) return std::nullopt;
  const SplitRow& pair = placement.pairs()[placement.pair_at_row(r)];
  // The half the point is in chooses the side; that side may hold no line, which gives nothing.
  const bool left_side = p.x < (view.x0 + view.x1) / 2;
  return left_side ? pair.left : pair.right;
}

namespace {

// How many code columns fit in `room` pixels.
std::size_t columns_in(varo_ui::TextRenderer& text, double room) {
  // A column's width is the measured width of ten wide glyphs divided by ten.
  const double column = text.measure_styled("MMMMMMMMMM", DIFF_TEXT_SIZE) / 10;
  // At least one column, even when the room is too narrow for one.
  if (column <= 0 || room <= column) return 1;
  return static_cast<std::size_t>(room / column);
}

}  // namespace

std::size_t diff_wrap_columns(varo_ui::TextRenderer& text, double view_width) {
  // 110 pixels before the code starts, and 8 kept at the right edge.
  return columns_in(text, view_width - 110 - 8);
}

std::size_t diff_split_wrap_columns(varo_ui::TextRenderer& text, double view_width) {
  // Each half: its numbers take 54 pixels, and the text keeps 8 from the half's end.
  return columns_in(text, view_width / 2 - 54 - 8);
}

std::size_t diff_row_count(const DiffViewInput& input) {
  // Uses the same choice of layout as draw_split, so the scroll range matches what is drawn.
  if (input.split) return SplitPlacement(input.model, input.split_wrap).row_count();
  if (input.wrap != nullptr && input.wrap->line_count() == input.model.lines.size()) {
    return input.wrap->row_count();
  }
  return input.model.lines.size();
}

std::string too_large_notice(std::uint64_t bytes) {
  constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;
  // Rounded up: a file just over the limit never reads as the limit itself.
  return fmt::format("file too large to display ({} MB)", (bytes + kMegabyte - 1) / kMegabyte);
}

double diff_scroll_limit(std::size_t lines, double visible_height) {
  // Content height is the rows plus an 8 pixel margin; the header is taken off the visible height.
  // When the diff fits, the limit is 0.
  const double limit =
      DIFF_ROW_HEIGHT * static_cast<double>(lines) + 8 - (visible_height - HEADER_HEIGHT);
  return std::max(0.0, limit);
}

}  // namespace git_client
