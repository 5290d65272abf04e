/*
 * Draws the conflicts of one file as three columns each, ours, base and theirs, under a header row
 * of buttons for taking a side. conflict_height fixes each conflict's height from its longest
 * side, capped at MOST_LINES. three_way_height sums those heights after the same 8 of top padding,
 * and drawing advances y by them, so the two stay in step. The returned controls carry each drawn
 * button's rectangle, cut to the view, and its conflict's index.
 */
#include "views/three_way_view.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "views/code_text.hpp"
#include "views/panel_drawing.hpp"

namespace git_client {
namespace {

using varo_ui::Rect;

constexpr double HEADER_HEIGHT = 26;
constexpr double COLUMN_HEADER_HEIGHT = 18;
constexpr double LINE_HEIGHT = 17;
constexpr double GAP = 10;
constexpr std::size_t MOST_LINES = 8;
constexpr double CODE_SIZE = 12;

// At least one line, so a conflict whose sides are all empty still gets a row, and at most
// MOST_LINES.
std::size_t shown_lines(const ConflictSides& c) {
  const std::size_t longest =
      std::max({c.ours.size(), c.base.size(), c.theirs.size(), std::size_t{1}});
  return std::min(longest, MOST_LINES);
}

// Sides of 3 and 5 lines give 26 + 18 + 5 × 17 + 10 = 139. A 12-line side shows 8 lines plus one
// line for the "more lines" note: 26 + 18 + 136 + 17 + 10 = 207.
double conflict_height(const ConflictSides& c) {
  const std::size_t longest = std::max({c.ours.size(), c.base.size(), c.theirs.size()});
  const double more = longest > MOST_LINES ? LINE_HEIGHT : 0;
  return HEADER_HEIGHT + COLUMN_HEADER_HEIGHT + static_cast<double>(shown_lines(c)) * LINE_HEIGHT +
         more + GAP;
}

// The leading spaces and tabs every non-blank line of the conflict shares: left out, so that
// deeply indented code shows what differs.
std::size_t common_indent(const ConflictSides& c) {
  std::optional<std::string_view> shared;
  for (const auto* side : {&c.ours, &c.base, &c.theirs}) {
    for (const std::string& line : *side) {
      const std::size_t text = line.find_first_not_of(" \t");
      // Empty lines and lines of only spaces and tabs do not narrow the shared indent.
      if (text == std::string::npos) continue;
      const std::string_view indent(line.data(), text);
      if (!shared) {
        shared = indent;
        continue;
      }
      // Keeps the longest byte-for-byte common prefix, so four spaces and two spaces then a tab
      // share 2. A tab never matches a space.
      std::size_t same = 0;
      while (same < shared->size() && same < indent.size() && (*shared)[same] == indent[same]) {
        ++same;
      }
      shared = shared->substr(0, same);
    }
  }
  return shared ? shared->size() : 0;
}

}  // namespace

double three_way_height(const std::vector<ConflictSides>& conflicts) {
  double height = 8;
  for (const auto& c : conflicts) height += conflict_height(c);
  return height;
}

std::vector<ConflictControl> draw_three_way_view(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                                 const varo_ui::Theme& theme, const Rect& view,
                                                 const std::vector<ConflictSides>& conflicts,
                                                 const std::string& language) {
  std::vector<ConflictControl> controls;
  scene.fill_rect(view, theme.sidebar_background);
  scene.hline(view.x0, view.x1, view.y1 - 1, theme.separator);
  scene.push_clip(view);
  // An 8 margin on each side and two 8 gaps between three columns: a 632-wide view gives columns
  // of 200.
  const double column = (view.width() - 16 - 2 * 8) / 3;
  double y = view.y0 + 8;
  for (std::size_t i = 0; i < conflicts.size(); ++i) {
    const ConflictSides& c = conflicts[i];
    // When the next header would pass the view's foot, the rest are counted instead; at i = 2 of 5
    // it reads 3 more.
    if (y + HEADER_HEIGHT > view.y1) {
      text.draw_text(scene,
                     fmt::format("{} more conflicts below, in the file", conflicts.size() - i),
                     11.5, theme.secondary_text, {view.x0 + 12, y});
      break;
    }
    text.draw_text_weighted(
        scene, fmt::format("Conflict {} of {} \u00b7 line {}", i + 1, conflicts.size(), c.line), 12,
        theme.primary_text, {view.x0 + 12, y + 5}, std::nullopt, varo_ui::kWeightMedium);
    // Right to left: both in either order, theirs, ours, then writing it by hand.
    double right = view.x1 - 8;
    for (const auto& [kind, label] :
         {std::pair{HunkControlKind::TakeBothTheirsFirst, "Theirs + ours"},
          std::pair{HunkControlKind::TakeBoth, "Ours + theirs"},
          std::pair{HunkControlKind::TakeTheirs, "Theirs"},
          std::pair{HunkControlKind::TakeOurs, "Ours"},
          std::pair{HunkControlKind::WriteResult, "Edit\u2026"}}) {
      // Each button is its label plus 10 of padding on each side, placed 8 left of the one before.
      const double width = text.measure_weighted(label, 11.5, varo_ui::kWeightMedium) + 20;
      const Rect button{right - width, y + 3, right, y + HEADER_HEIGHT - 3};
      scene.fill_rounded_rect(button, 5, panel::raised_surface(theme));
      text.draw_text_weighted(scene, label, 11.5, theme.secondary_text,
                              {button.x0 + 10, button.y0 + 2.5}, std::nullopt,
                              varo_ui::kWeightMedium);
      // The rectangle is cut to the view, so a returned control never reaches past it. Its index i
      // ties it to its conflict.
      controls.push_back({i, kind, button.intersect(view)});
      right = button.x0 - 8;
    }
    y += HEADER_HEIGHT;
    const std::vector<std::string>* sides[] = {&c.ours, &c.base, &c.theirs};
    // Without a recorded base, the middle title says so, and the "(nothing)" note below is skipped
    // for that column.
    const char* titles[] = {"Ours", c.has_base ? "Base" : "Base (not recorded)", "Theirs"};
    const varo_ui::Color tints[] = {theme.accent, theme.secondary_text, theme.status_modified};
    const std::size_t lines = shown_lines(c);
    const std::size_t indent = common_indent(c);
    for (int s = 0; s < 3; ++s) {
      const double x = view.x0 + 8 + static_cast<double>(s) * (column + 8);
      const Rect box{x, y, x + column,
                     y + COLUMN_HEADER_HEIGHT + static_cast<double>(lines) * LINE_HEIGHT};
      scene.fill_rounded_rect(box, 4, tints[s].with_alpha8(22));
      text.draw_text(scene, titles[s], 11, tints[s], {x + 6, y + 2}, column - 12);
      scene.push_clip(box);
      const auto& side = *sides[s];
      for (std::size_t l = 0; l < std::min(side.size(), lines); ++l) {
        const std::string_view line = side[l];
        // The common indent is stripped from each line. The min guards lines shorter than the
        // indent, such as blank lines that common_indent skipped.
        draw_code_text(
            scene, text, theme, line.substr(std::min(indent, line.size())), language, true,
            {x + 6, y + COLUMN_HEADER_HEIGHT + static_cast<double>(l) * LINE_HEIGHT}, CODE_SIZE);
      }
      scene.pop_clip();
      // This note fills the extra line conflict_height reserves when the longest side exceeds
      // MOST_LINES.
      if (side.size() > lines) {
        text.draw_text(scene, fmt::format("\u2026 {} more lines", side.size() - lines), 11,
                       theme.secondary_text, {x + 6, box.y1 + 1}, column - 12);
      }
      if (side.empty() && (s != 1 || c.has_base)) {
        text.draw_text(scene, "(nothing)", 11, theme.secondary_text,
                       {x + 6, y + COLUMN_HEADER_HEIGHT}, column - 12);
      }
    }
    // The header was already added, so this adds the rest of conflict_height, gap included,
    // keeping y in step with three_way_height.
    y += conflict_height(c) - HEADER_HEIGHT;
  }
  scene.pop_clip();
  return controls;
}

}  // namespace git_client
