/*
 * Lays out and paints an open repository chooser as a panel over the window: the path field with
 * an Open button, a visible slice of the chooser's rows under "Folders" and "Recent repositories"
 * headings, and a key-hint footer. The panel's height comes first from how many rows fit. The
 * chooser's scroll is then adjusted to that count before any row is drawn. Each clickable
 * rectangle is stored in the chooser's hits, which its event handling reads on the next press, so
 * the hits are cleared at the start of every frame.
 */
#include "views/chooser/chooser_draw.hpp"

#include <algorithm>

#include "views/palette/palette_draw.hpp"

namespace git_client {
namespace {

using namespace overlay;
using varo_ui::Rect;

constexpr double BUTTON_WIDTH = 80;
constexpr double HEADING_HEIGHT = 22;

}  // namespace

void draw_chooser(RepositoryChooser& chooser, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                  const varo_ui::Theme& theme, const Rect& window) {
  if (!chooser.is_open()) return;
  chooser.hits() = {};
  const auto [x0, x1, top] = dim_window(scene, window);
  const auto& rows = chooser.rows();
  const bool folders = chooser.folder_count() > 0;
  const bool recent = rows.size() > chooser.folder_count();
  // A heading's height is reserved for each kind that has any row, even when the visible slice
  // holds rows of only one kind.
  const double headings = (folders ? HEADING_HEIGHT : 0) + (recent ? HEADING_HEIGHT : 0);
  const double taken = PADDING + FIELD_HEIGHT + 6 + headings + 6 + FOOTER_HEIGHT;
  const std::size_t shown = rows_that_fit(window, top, taken, std::min(MAX_ROWS, rows.size()));
  // With no rows, one row's height holds the empty message. Example: 4 rows shown under both
  // headings take 4 × ROW_HEIGHT + 44.
  const double list_height =
      rows.empty() ? ROW_HEIGHT : static_cast<double>(shown) * ROW_HEIGHT + headings;
  const Rect panel{x0, top, x1, top + PADDING + FIELD_HEIGHT + 6 + list_height + 6 + FOOTER_HEIGHT};
  draw_panel(scene, theme, panel);
  chooser.hits().panel = panel;

  const double field_y = top + PADDING;
  chooser.path_input().draw(
      scene, text, theme,
      {x0 + PADDING, field_y, x1 - PADDING - BUTTON_WIDTH - 8, field_y + FIELD_HEIGHT});
  const Rect button{x1 - PADDING - BUTTON_WIDTH, field_y, x1 - PADDING, field_y + FIELD_HEIGHT};
  // Enabled exactly when the trimmed field text is not empty, which is also what a click on the
  // button would open.
  const bool enabled = chooser.open_typed().has_value();
  scene.fill_rounded_rect(button, 6, enabled ? theme.accent : varo_ui::Colors::lift(theme, 2.0));
  const double label_width = text.measure("Open", TEXT_SIZE);
  text.draw_text(scene, "Open", TEXT_SIZE, enabled ? theme.on_accent : theme.disabled_text,
                 {(button.x0 + button.x1 - label_width) / 2, field_y + 8});
  chooser.hits().open_button = button;

  double y = field_y + FIELD_HEIGHT + 6;
  if (rows.empty()) {
    text.draw_text(scene, "No matching folders and no recent repositories", TEXT_SIZE,
                   theme.secondary_text, {x0 + PADDING, y + 8});
  }
  // Must run before the loop, because it moves scroll() so that the selected row falls inside the
  // shown slice.
  chooser.keep_selection_visible(shown);
  bool folder_heading = false;
  bool recent_heading = false;
  for (std::size_t i = chooser.scroll(); i < rows.size() && i < chooser.scroll() + shown; ++i) {
    const auto& row = rows[i];
    const bool is_folder = row.kind == RepositoryChooser::RowKind::Folder;
    // Folder rows always precede recent ones, so each heading lands above the first visible row of
    // its kind.
    if ((is_folder && !folder_heading) || (!is_folder && !recent_heading)) {
      (is_folder ? folder_heading : recent_heading) = true;
      text.draw_text(scene, is_folder ? "Folders" : "Recent repositories", SMALL_SIZE,
                     theme.secondary_text, {x0 + PADDING, y + 4});
      y += HEADING_HEIGHT;
    }
    const Rect rect{x0 + 4, y, x1 - 4, y + ROW_HEIGHT};
    if (chooser.selected() == i) draw_selected_row(scene, theme, rect);
    const double available = rect.width() - 2 * PADDING;
    const auto colour = row.missing ? theme.disabled_text : theme.primary_text;
    if (row.missing) {
      const double mark_width = text.measure("(missing)", SMALL_SIZE);
      // Narrows the path so it ends at least 10 short of the right-aligned mark.
      text.draw_text(scene, row.path, TEXT_SIZE, colour, {rect.x0 + PADDING, y + 7},
                     std::max(0.0, available - mark_width - 10));
      text.draw_text(scene, "(missing)", SMALL_SIZE, theme.status_deleted,
                     {rect.x1 - PADDING - mark_width, y + 8.5});
    } else {
      text.draw_text(scene, row.path, TEXT_SIZE, colour, {rect.x0 + PADDING, y + 7}, available);
    }
    // Stores the row's position in rows(), not its slot on screen, so a click picks the right row
    // after scrolling.
    chooser.hits().rows.emplace_back(rect, i);
    y += ROW_HEIGHT;
  }
  draw_footer(scene, text, theme, panel,
              "Tab to complete \u00b7 \u2191\u2193 to choose \u00b7 Enter to open \u00b7 Esc to "
              "close");
}

}  // namespace git_client
