/*
 * Draws the commit history list: a lane graph of commits and parent edges at the left, and on each
 * row its ref badges, summary, author, relative time and short id. draw_commit_list works out the
 * rows in view and draws the edges first; that pass also reports how many lanes cross those rows.
 * It then takes the wider of that and the nodes' lanes to place the text column, and draws each
 * visible row over the edges. The graph is capped at a lane count set by the list width, with
 * higher lanes sharing the last column. A rectangle is returned for every commit, so callers
 * hit-test by row index.
 */
#include "views/history_panel.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "views/panel_drawing.hpp"
#include "views/shown_text.hpp"

namespace git_client {
namespace {

using varo_ui::Point;
using varo_ui::Rect;

constexpr double LANE_WIDTH = 18;
constexpr std::size_t MOST_DRAWN_LANES = 12;

// Lanes past the drawn limit share its last column; their edges run there as straight lines.
double lane_x(const Rect& area, std::size_t lane) {
  // Clamping to the drawn limit is what makes lanes past it share the last column.
  const std::size_t column = std::min(lane, drawn_lane_limit(area.width()) - 1);
  // 16 px of left margin plus half a lane (9) centres the node in its column; lane 2 sits at x0 +
  // 16 + 36 + 9.
  return area.x0 + 16 + LANE_WIDTH * static_cast<double>(column) + 9;
}

double row_top(const Rect& area, double scroll, std::size_t row) {
  return area.y0 - scroll + HISTORY_ROW_HEIGHT * static_cast<double>(row);
}

std::size_t lane_of(const GraphLayout& graph, std::size_t row) {
  // A row beyond the layout falls back to lane 0.
  return row < graph.lane_of_row.size() ? graph.lane_of_row[row] : 0;
}

struct BadgeStyle {
  varo_ui::Color fill;
  varo_ui::Color text;
};

BadgeStyle ref_badge_style(const varo_ui::Theme& theme, RefKind kind) {
  switch (kind) {
    case RefKind::Head:
      return {theme.accent, varo_ui::Color::white()};
    case RefKind::LocalBranch:
      return {theme.badge_neutral, theme.primary_text};
    case RefKind::RemoteBranch:
      return {theme.status_added.with_alpha8(60), varo_ui::Color::white()};
    case RefKind::Tag:
      break;
  }
  // Tags, and any kind not listed above, use the modified colour with the panel surface as text.
  return {theme.status_modified.with_alpha8(220), theme.panel_surface};
}

constexpr double CHIP_HEIGHT = 18;
constexpr double CHIP_GAP = 6;  // what draw_badge leaves after each badge

void draw_ref_chips(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                    const std::vector<RefLabel>& refs, std::string_view head_branch, double x,
                    double top, double right) {
  // Each width includes the gap draw_badge leaves, so the fit matches how far x advances per
  // badge.
  const RefChipFit fit = fit_ref_chips(refs, head_branch, right - x, [&](std::string_view label) {
    return panel::badge_width(text, label, CHIP_HEIGHT) + CHIP_GAP;
  });
  // std::max keeps the clip from inverting when there is no room; the "+N" badge is drawn after
  // the clip is popped, just after the last shown chip.
  scene.push_clip({x, top, std::max(x, right), top + CHIP_HEIGHT});
  for (const RefLabel* ref : fit.shown) {
    const BadgeStyle style = ref_badge_style(theme, ref->kind);
    x += panel::draw_badge(scene, text, ref->name, {x, top}, CHIP_HEIGHT, style.fill, style.text);
  }
  scene.pop_clip();
  if (fit.folded > 0) {
    panel::draw_badge(scene, text, fmt::format("+{}", fit.folded), {x, top}, CHIP_HEIGHT,
                      theme.badge_neutral, theme.secondary_text);
  }
}

// At least `lanes`, and as many as `edge` takes when it crosses rows [first_row, last_row].
std::size_t with_edge(std::size_t lanes, const GraphEdge& edge, std::size_t first_row,
                      std::size_t last_row) {
  // An edge spans rows edge.row down to edge.parent_row; it counts only when that span overlaps
  // the given rows.
  if (edge.row > last_row || edge.parent_row < first_row) return lanes;
  return std::max({lanes, edge.lane + 1, edge.parent_lane + 1});
}

std::size_t lanes_of_nodes(const GraphLayout& graph, std::size_t first_row, std::size_t last_row) {
  // Starts at one, so an empty range still yields a one-lane graph.
  std::size_t lanes = 1;
  for (std::size_t row = first_row; row <= last_row && row < graph.lane_of_row.size(); ++row) {
    lanes = std::max(lanes, graph.lane_of_row[row] + 1);
  }
  return lanes;
}

// Draws the edges near the view; returns the lanes those crossing rows [first_row, last_row]
// take, so that one pass over the edges serves both.
std::size_t draw_edges(varo_ui::Scene& scene, const varo_ui::Theme& theme, const Rect& area,
                       const CommitListInput& input, std::size_t first_row, std::size_t last_row) {
  // The fetched range reaches one row past each edge of the view, so edges entering from just
  // outside are drawn too.
  const double first = std::max(0.0, input.scroll / HISTORY_ROW_HEIGHT - 1);
  const double last = std::max(0.0, (input.scroll + area.height()) / HISTORY_ROW_HEIGHT + 1);
  std::size_t lanes = 1;
  input.graph.for_edges_near(
      static_cast<std::size_t>(first), static_cast<std::size_t>(last), [&](const GraphEdge& edge) {
        lanes = with_edge(lanes, edge, first_row, last_row);
        const double y_from = row_top(area, input.scroll, edge.row) + HISTORY_ROW_HEIGHT / 2;
        const double y_to = row_top(area, input.scroll, edge.parent_row) + HISTORY_ROW_HEIGHT / 2;
        const double lower = std::max(y_from, y_to);
        const double upper = std::min(y_from, y_to);
        // Edges whose whole vertical span lies more than a row outside the view are not drawn,
        // though they were already counted toward the lanes.
        if (lower < area.y0 - HISTORY_ROW_HEIGHT || upper > area.y1 + HISTORY_ROW_HEIGHT) return;
        const Point from{lane_x(area, edge.lane), y_from};
        const Point to{lane_x(area, edge.parent_lane), y_to};
        // The outer of the two lanes picks the colour.
        const varo_ui::Color colour = lane_colour(theme, std::max(edge.lane, edge.parent_lane));
        // Lanes that map to the same column, including any two lanes past the drawn limit, get a
        // straight vertical line.
        if (std::abs(from.x - to.x) < 0.5) {
          scene.stroke_line(from, to, 2, colour);
          return;
        }
        // The layout holds the parent's lane from the row below the child down to the parent,
        // so the edge turns into that lane within one row and runs straight down it; a curve
        // across the whole span would leave the lane empty over thousands of rows.
        const Point bend{to.x, std::min(y_to, y_from + HISTORY_ROW_HEIGHT)};
        // Example: a child on row 5 in lane 0 whose parent is on row 40 in lane 2 curves into lane
        // 2 by the centre of row 6, then runs straight down to row 40; a parent on the next row
        // ends the curve at its own node.
        const double y_mid = (from.y + bend.y) / 2;
        scene.stroke_cubic(from, {from.x, y_mid}, {bend.x, y_mid}, bend, 2, colour);
        // Only needed when the parent lies more than one row below.
        if (y_to > bend.y) scene.stroke_line(bend, to, 2, colour);
      });
  return lanes;
}

void draw_row(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
              const Rect& area, const CommitListInput& input, std::size_t row, double top,
              double text_x) {
  const CommitInfo& commit = input.commits[row];
  const double x0 = area.x0;
  const double x1 = area.x1;
  // The selected row gets a raised fill and a 3 px accent bar at its left edge.
  if (row == input.selected) {
    scene.fill_rect({x0, top, x1, top + HISTORY_ROW_HEIGHT}, panel::raised_surface(theme));
    scene.fill_rect({x0, top, x0 + 3, top + HISTORY_ROW_HEIGHT}, theme.accent);
  }
  // binary_search needs matching_rows sorted ascending; a match is tinted and marked with a bar on
  // the right edge.
  if (input.matching_rows != nullptr &&
      std::binary_search(input.matching_rows->begin(), input.matching_rows->end(), row)) {
    scene.fill_rect({x0, top, x1, top + HISTORY_ROW_HEIGHT}, theme.status_modified.with_alpha8(40));
    scene.fill_rect({x1 - 4, top, x1, top + HISTORY_ROW_HEIGHT}, theme.status_modified);
  }
  const std::size_t lane = lane_of(input.graph, row);
  const Point node{lane_x(area, lane), top + HISTORY_ROW_HEIGHT / 2};
  // A commit with two or more parents is drawn as a larger ring with a hole; others as a solid
  // dot.
  if (commit.parents.size() >= 2) {
    scene.fill_circle(node, 6.5, lane_colour(theme, lane));
    scene.fill_circle(node, 2, theme.panel_surface);
  } else {
    scene.fill_circle(node, 5, lane_colour(theme, lane));
  }
  // Chips stop 80 px short of the right edge, leaving room for the short id.
  draw_ref_chips(scene, text, theme, commit.refs, input.head_branch, text_x, top + 9, x1 - 80);
  // When chips take the row's top line, the summary moves down below them.
  const double summary_y = commit.refs.empty() ? top + 10 : top + 30;
  std::string summary_storage;
  text.draw_text_weighted(scene, shown_text(commit.summary, summary_storage), 13,
                          theme.primary_text, {text_x, summary_y}, std::max(x1 - text_x - 90, 12.0),
                          varo_ui::kWeightMedium);
  const double author_y = summary_y + 18;
  std::string author_storage;
  const std::string_view author = shown_text(commit.author_name, author_storage);
  text.draw_text(scene, author, 12, theme.primary_text, {text_x, author_y});
  const double name_width = text.measure(author, 12);
  text.draw_text(scene, "\u00b7  " + commit.relative_time, 11.5, theme.secondary_text,
                 {text_x + name_width + 8, author_y});
  // The first 7 characters of the id; a shorter id is shown whole.
  panel::draw_right_aligned_styled(scene, text, std::string_view(commit.id).substr(0, 7), 12,
                                   theme.secondary_text, x1 - 14, top + 9);
  if (commit.shallow_boundary) {
    // The edge stops here: a short faded tail under the node, and the reason beside the author.
    const varo_ui::Color tail = lane_colour(theme, lane).with_alpha8(90);
    // Dashes 2.5 px tall, one every 5 px, from just below the node to 4 px above the row's bottom.
    for (double y = node.y + 8; y < top + HISTORY_ROW_HEIGHT - 4; y += 5) {
      scene.fill_rect({node.x - 1, y, node.x + 1, y + 2.5}, tail);
    }
    // Starts 8 px after the end of the relative time, which itself sits 8 px after the author.
    const double note_x =
        text_x + name_width + 16 + text.measure("\u00b7  " + commit.relative_time, 11.5);
    text.draw_text(scene, SHALLOW_BOUNDARY_NOTE, 11.5, theme.secondary_text, {note_x, author_y},
                   std::max(x1 - note_x - 90, 12.0));
  }
  scene.hline(x0 + 8, x1 - 8, top + HISTORY_ROW_HEIGHT - 1, panel::faint_rule(theme));
}

}  // namespace

varo_ui::Color lane_colour(const varo_ui::Theme& theme, std::size_t lane) {
  // Colours cycle every six lanes: lane 7 takes status_added like lane 1.
  switch (lane % 6) {
    case 0:
      return theme.lane1;
    case 1:
      return theme.status_added;
    case 2:
      return theme.status_modified;
    case 3:
      return theme.status_renamed;
    case 4:
      return theme.lane2;
    default:
      return theme.status_deleted;
  }
}

RefChipFit fit_ref_chips(const std::vector<RefLabel>& refs, std::string_view head_branch,
                         double available, const std::function<double(std::string_view)>& width) {
  // HEAD and the local branch named by head_branch are always shown; with an empty head_branch
  // only HEAD is kept.
  auto kept = [&](const RefLabel& ref) {
    return ref.kind == RefKind::Head ||
           (ref.kind == RefKind::LocalBranch && !head_branch.empty() && ref.name == head_branch);
  };
  std::vector<const RefLabel*> ordered;
  ordered.reserve(refs.size());
  for (const RefLabel& ref : refs) ordered.push_back(&ref);
  // Two stable partitions give HEAD first, then the other kept ref, then the rest in their given
  // order.
  std::stable_partition(ordered.begin(), ordered.end(),
                        [&](const RefLabel* r) { return r->kind == RefKind::Head; });
  std::stable_partition(ordered.begin(), ordered.end(),
                        [&](const RefLabel* r) { return kept(*r); });

  RefChipFit fit;
  double used = 0;
  // Each chip not kept must fit with room for a "+N" badge counting the refs after it; the first
  // that fails folds itself and all that follow. Example: 100 px, three 40 px chips, a 20 px
  // badge: 40+20 and 80+20 fit, the third needs 120 and folds, giving "+1".
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    const std::size_t after = ordered.size() - i - 1;
    const double reserve = after == 0 ? 0 : width(fmt::format("+{}", after));
    const double chip = width(ordered[i]->name);
    // Kept chips skip the test and are shown even past `available`; coming first, they never
    // follow a fold.
    if (!kept(*ordered[i]) && used + chip + reserve > available) {
      fit.folded = ordered.size() - i;
      break;
    }
    fit.shown.push_back(ordered[i]);
    used += chip;
  }
  return fit;
}

std::size_t drawn_lane_limit(double list_width) {
  // A third of the width less 30 px, in whole 18 px lanes, held between 1 and 12: a 600 px list
  // draws 9 lanes.
  const double third = std::max(list_width / 3 - 30, 0.0);
  const auto fitting = static_cast<std::size_t>(third / LANE_WIDTH);
  return std::clamp<std::size_t>(fitting, 1, MOST_DRAWN_LANES);
}

double history_text_column(const Rect& list, std::size_t graph_width) {
  // Example: 3 lanes put the text at x0 + 84; an empty graph still reserves one lane.
  const std::size_t columns =
      std::min(std::max<std::size_t>(graph_width, 1), drawn_lane_limit(list.width()));
  return list.x0 + LANE_WIDTH * static_cast<double>(columns) + 30;
}

std::size_t lanes_in_rows(const GraphLayout& graph, std::size_t first_row, std::size_t last_row) {
  // Counts lanes the way draw_commit_list does, from the nodes and the edges crossing the rows,
  // without drawing.
  std::size_t lanes = lanes_of_nodes(graph, first_row, last_row);
  graph.for_edges_near(first_row, last_row, [&](const GraphEdge& edge) {
    lanes = with_edge(lanes, edge, first_row, last_row);
  });
  return lanes;
}

std::vector<Rect> draw_commit_list(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                   const varo_ui::Theme& theme, const Rect& area,
                                   const CommitListInput& input) {
  scene.fill_rect(area, theme.panel_surface);
  scene.push_clip(area);
  // Negative scroll counts as 0; subtracting one pixel keeps a row that starts exactly at the
  // bottom edge out of last_row.
  const auto first_row = static_cast<std::size_t>(std::max(0.0, input.scroll) / HISTORY_ROW_HEIGHT);
  const auto last_row = static_cast<std::size_t>(std::max(0.0, input.scroll + area.height() - 1) /
                                                 HISTORY_ROW_HEIGHT);
  // The text column depends on the lanes of the rows in view, so it moves as the list scrolls.
  const std::size_t lanes = std::max(draw_edges(scene, theme, area, input, first_row, last_row),
                                     lanes_of_nodes(input.graph, first_row, last_row));
  const double text_x = history_text_column(area, lanes);
  std::vector<Rect> rows;
  rows.reserve(input.commits.size());
  for (std::size_t row = 0; row < input.commits.size(); ++row) {
    const double top = row_top(area, input.scroll, row);
    // A rectangle goes in for every commit, in view or not, so entry i of the result is row i.
    rows.push_back({area.x0, top, area.x1, top + HISTORY_ROW_HEIGHT});
    if (top + HISTORY_ROW_HEIGHT <= area.y0 || top >= area.y1) continue;
    draw_row(scene, text, theme, area, input, row, top, text_x);
  }
  if (!input.footer.empty()) {
    // The footer takes the row after the last commit.
    const double top = row_top(area, input.scroll, input.commits.size());
    if (top < area.y1 && top + HISTORY_ROW_HEIGHT > area.y0) {
      text.draw_text(scene, input.footer, 13, theme.secondary_text, {text_x, top + 24});
    }
  }
  scene.pop_clip();
  return rows;
}

double history_scroll_limit(std::size_t commits, double visible_height) {
  // 8 px of padding below the last row; zero when everything fits.
  return std::max(0.0, HISTORY_ROW_HEIGHT * static_cast<double>(commits) + 8 - visible_height);
}

}  // namespace git_client
