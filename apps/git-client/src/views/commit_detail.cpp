/*
 * Draws the commit detail pane from top to bottom with a DetailDrawer whose y cursor each step
 * moves down. The steps are: the header, with summary, author, buttons and the commit, date,
 * parents and refs fields; then the message; then the changed-file list, or a reading or error
 * note in its place. The cursor starts shifted up by the scroll, so everything moves together.
 * content_height is the distance the cursor travelled plus a margin. Click rectangles are
 * collected in CommitDetailHits. draw_commit_file_header separately draws the strip above a file's
 * diff and returns the area left under it.
 */
#include "views/commit_detail.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>

#include "varo_ui/avatar.hpp"
#include "views/changes_panel.hpp"
#include "views/history_panel.hpp"
#include "views/panel_drawing.hpp"
#include "views/shown_text.hpp"

namespace git_client {
namespace {

using varo_ui::Rect;

constexpr double FILE_HEADER_HEIGHT = 36;
constexpr double MESSAGE_LINE_HEIGHT = 18;

// Drawing targets plus a cursor. Each method draws at y and leaves y below what it drew, so the
// calls must run in screen order. cx is the left edge of the content and width its width.
struct DetailDrawer {
  varo_ui::Scene& scene;
  varo_ui::TextRenderer& text;
  const varo_ui::Theme& theme;
  const Rect& area;
  double cx;
  double width;
  double y;

  // The label takes a 70-pixel column. The width is kept at 1 or more for narrow panes. Code
  // values use styled text.
  void field(std::string_view label, const std::string& value, bool code) {
    text.draw_text(scene, label, 12, theme.secondary_text, {cx, y});
    const double value_width = std::max(width - 70, 1.0);
    if (code) {
      text.draw_text_styled(scene, value, 12, theme.primary_text, {cx + 70, y}, value_width);
    } else {
      text.draw_text(scene, value, 12, theme.primary_text, {cx + 70, y}, value_width);
    }
    y += 22;
  }

  // "Tag…" at the right end of the row at `row_y`, "Rebase from here…" left of it.
  std::pair<Rect, Rect> draw_commit_buttons(double row_y) {
    constexpr std::string_view tag = "Tag\u2026";
    constexpr std::string_view rebase = "Rebase from here\u2026";
    const double tag_width = text.measure_weighted(tag, 11.5, varo_ui::kWeightMedium);
    const Rect tag_button = draw_button(tag, area.x1 - 20 - tag_width - 20, row_y);
    const double rebase_width = text.measure_weighted(rebase, 11.5, varo_ui::kWeightMedium);
    const Rect rebase_button = draw_button(rebase, tag_button.x0 - 8 - rebase_width - 20, row_y);
    return {tag_button, rebase_button};
  }

  Rect draw_button(std::string_view label, double x, double row_y) {
    const double label_width = text.measure_weighted(label, 11.5, varo_ui::kWeightMedium);
    // The button reaches 4 above and 18 below the text row.
    const Rect button{x, row_y - 4, x + label_width + 20, row_y + 18};
    scene.fill_rounded_rect(button, 5, panel::raised_surface(theme));
    text.draw_text_weighted(scene, label, 11.5, theme.primary_text, {button.x0 + 10, row_y},
                            std::nullopt, varo_ui::kWeightMedium);
    return button;
  }

  // The whole message one line per row: a message of megabytes costs only its visible lines.
  void message_lines(std::string_view body) {
    std::string storage;
    for (std::size_t at = 0;;) {
      // With no further newline, find returns npos and the min turns it into the body's end. A
      // trailing newline therefore gives one last empty row.
      const std::size_t end = std::min(body.find('\n', at), body.size());
      // Rows outside the area are skipped, but y still moves for each one, so the height stays
      // exact.
      if (y + MESSAGE_LINE_HEIGHT >= area.y0 && y <= area.y1) {
        text.draw_text(scene, shown_text(body.substr(at, end - at), storage), 13, theme.body_text,
                       {cx, y}, width);
      }
      y += MESSAGE_LINE_HEIGHT;
      if (end == body.size()) break;
      at = end + 1;
    }
  }

  // The body as wrapped prose, or its start and "Show the whole message" when it is long.
  std::optional<Rect> message_body(std::string_view body, bool in_full) {
    if (body.empty()) return std::nullopt;
    if (in_full) {
      message_lines(body);
      // 18 pixels of space under the message, matching the excerpt path.
      y += 18;
      return std::nullopt;
    }
    const ShownExcerpt excerpt = shown_excerpt(body);
    y += text.draw_text_wrapped(scene, excerpt.text, 13, theme.body_text, {cx, y}, width,
                                varo_ui::kWeightRegular) +
         18;
    if (!excerpt.cut) return std::nullopt;
    // Lines are the newline count plus one. KB is whole kilobytes rounded down, so a body under
    // 1024 bytes reads "0 KB".
    const std::size_t lines = static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n'));
    const Rect button = draw_button(
        fmt::format("Show the whole message ({} lines, {} KB)", lines + 1, body.size() / 1024), cx,
        y);
    // 36 pixels: the 22-high button plus space below it.
    y += 36;
    return button;
  }

  // Returns where "Tag…" and "Rebase from here…" were drawn.
  std::pair<Rect, Rect> header(const CommitInfo& commit) {
    std::string storage;
    // draw_text_wrapped returns the height it drew, which moves the cursor below the wrapped
    // summary.
    y += text.draw_text_wrapped(scene, shown_text(commit.summary, storage), 16, theme.primary_text,
                                {cx, y}, width, varo_ui::kWeightSemibold) +
         14;
    const double x0 = area.x0;
    const double x1 = area.x1;
    // The 32-pixel avatar sits at the content's left edge. Name and email start at x0 + 62, to its
    // right.
    varo_ui::Avatar::draw_at(scene, text, {x0 + 20, y}, 32,
                             varo_ui::Avatar::initials_for_name(commit.author_name),
                             panel::avatar_colour(theme, commit.author_email));
    text.draw_text_weighted(scene, commit.author_name, 13, theme.primary_text, {x0 + 62, y},
                            std::max(x1 - 20 - (x0 + 62), 1.0), varo_ui::kWeightMedium);
    text.draw_text(scene, commit.author_email, 12, theme.secondary_text, {x0 + 62, y + 17},
                   std::max(x1 - 20 - (x0 + 62), 1.0));
    y += 44;
    // The buttons share the row of the first field and are drawn before field() moves y past it.
    const auto buttons = draw_commit_buttons(y);
    // The id is cut to 12 characters; parent ids below are cut to 7.
    field("commit", commit.id.substr(0, 12), true);
    field("date", commit.relative_time, false);
    if (!commit.parents.empty()) {
      std::string parents;
      for (const auto& parent : commit.parents) {
        if (!parents.empty()) parents += ", ";
        parents += parent.substr(0, 7);
      }
      field("parents", parents, true);
    } else if (commit.shallow_boundary) {
      field("parents", SHALLOW_BOUNDARY_NOTE, false);
    }
    if (!commit.refs.empty()) {
      std::string refs;
      for (const auto& ref : commit.refs) {
        if (!refs.empty()) refs += ", ";
        refs += ref.name;
      }
      field("refs", refs, false);
    }
    y += 8;
    scene.hline(area.x0 + 20, area.x1 - 20, y, theme.separator);
    y += 14;
    return buttons;
  }

  void files(const CommitChanges& changes, std::optional<std::size_t> selected,
             std::vector<Rect>& rows) {
    const std::string heading = fmt::format("Changed files  {}", changes.files.size());
    text.draw_text_weighted(scene, heading, 12, theme.secondary_text, {cx, y}, std::nullopt,
                            varo_ui::kWeightSemibold);
    if (auto note = comparison_note(changes)) {
      y += 20;
      text.draw_text(scene, *note, 11.5, theme.secondary_text, {cx, y}, width);
    }
    y += 24;
    std::string storage;
    for (std::size_t i = 0; i < changes.files.size(); ++i) {
      const ChangedFile& file = changes.files[i];
      // A row rectangle is recorded for every file, and y moves on, before the off-screen check.
      // file_rows therefore stays one per file, in order.
      const Rect row{area.x0 + 8, y - 4, area.x1 - 8, y - 4 + CHANGED_FILE_ROW_HEIGHT};
      rows.push_back(row);
      y += CHANGED_FILE_ROW_HEIGHT;
      if (row.y1 < area.y0 || row.y0 > area.y1) continue;
      // Comparing the optional with i is false when no file is selected.
      if (selected == i) {
        scene.fill_rounded_rect(row, 6, panel::raised_surface(theme));
        scene.fill_rect({row.x0, row.y0 + 4, row.x0 + 3, row.y1 - 4}, theme.accent);
      }
      const double line_y = row.y0 + 4;
      text.draw_text_styled(scene, change_kind_badge(file.kind), 12,
                            panel::change_kind_colour(theme, file.kind), {cx, line_y});
      const std::string counts = fmt::format("+{} -{}", file.additions, file.deletions);
      const double counts_width = text.measure_styled(counts, 11.5);
      // The name gets what is left after the counts and a 12-pixel gap; 0 when the pane is too
      // narrow.
      panel::draw_fitted(scene, text, shown_text(rename_label(file), storage), 12,
                         theme.primary_text, {cx + 18, line_y},
                         std::max(area.x1 - 20 - counts_width - 12 - (cx + 18), 0.0));
      panel::draw_right_aligned_styled(scene, text, counts, 11.5, theme.secondary_text,
                                       area.x1 - 20, line_y + 1);
    }
  }
};

}  // namespace

std::optional<std::string> comparison_note(const CommitChanges& changes) {
  // No base commit means a root commit, compared with the empty tree.
  if (!changes.base_id) return "Root commit: compared with the empty tree";
  if (changes.is_merge) {
    return fmt::format("Merge: compared with its first parent {}", changes.base_id->substr(0, 7));
  }
  return std::nullopt;
}

CommitDetailHits draw_commit_detail(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                    const varo_ui::Theme& theme, const Rect& area,
                                    const CommitDetailInput& input) {
  scene.fill_rect(area, theme.sidebar_background);
  scene.vline(area.x0, area.y0, area.y1, theme.separator);
  scene.push_clip(area);
  // The scroll shifts the starting cursor, and with it everything drawn.
  const double top = area.y0 + 20 - input.scroll;
  // Content has a 20-pixel margin on each side.
  DetailDrawer d{scene, text, theme, area, area.x0 + 20, area.x1 - area.x0 - 40, top};
  CommitDetailHits hits;
  std::tie(hits.tag_button, hits.rebase_button) = d.header(input.commit);
  hits.show_message_button = d.message_body(input.commit.body, input.message_in_full);
  // A null pointer means the changes are still being read; a failed result shows its error
  // sentence; otherwise the file list is drawn.
  if (input.changes == nullptr) {
    text.draw_text(scene, "Reading changed files\u2026", 12, theme.secondary_text, {d.cx, d.y});
    d.y += 20;
  } else if (!*input.changes) {
    d.y +=
        text.draw_text_wrapped(scene, input.changes->error().sentence(), 12, theme.status_deleted,
                               {d.cx, d.y}, d.width, varo_ui::kWeightRegular);
  } else {
    d.files(**input.changes, input.selected_file, hits.file_rows);
  }
  scene.pop_clip();
  // The drawn height at scroll 0, with a 20-pixel bottom margin.
  hits.content_height = d.y - top + 20;
  return hits;
}

Rect draw_commit_file_header(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                             const varo_ui::Theme& theme, const Rect& area, const ChangedFile& file,
                             const CommitChanges& changes) {
  const Rect header{area.x0, area.y0, area.x1, area.y0 + FILE_HEADER_HEIGHT};
  scene.fill_rect(header, theme.panel_surface);
  scene.hline(header.x0, header.x1, header.y0, theme.separator);
  scene.hline(header.x0, header.x1, header.y1 - 1, theme.separator);
  const std::string counts = fmt::format("+{}  \u2212{}", file.additions, file.deletions);
  // The counts are placed first, right-aligned 16 from the edge. The comparison text goes to their
  // left, and the name gets the width that remains, so this order is needed.
  const double counts_x = header.x1 - 16 - text.measure(counts, 12);
  text.draw_text(scene, counts, 12, theme.secondary_text, {counts_x, header.y0 + 10});
  const std::string against =
      changes.base_id ? "vs " + changes.base_id->substr(0, 7) : std::string("vs empty tree");
  const double against_x = counts_x - 12 - text.measure_styled(against, 11.5);
  text.draw_text_styled(scene, against, 11.5, theme.secondary_text, {against_x, header.y0 + 11});
  std::string storage;
  panel::draw_fitted(scene, text, shown_text(rename_label(file), storage), 13, theme.primary_text,
                     {header.x0 + 16, header.y0 + 9},
                     std::max(against_x - 12 - header.x0 - 16, 0.0));
  // What lies below the header strip, for the diff.
  return {area.x0, header.y1, area.x1, area.y1};
}

}  // namespace git_client
