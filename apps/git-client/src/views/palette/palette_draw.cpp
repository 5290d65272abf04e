/*
 * Draws the command palette over the window and records where each clickable part landed.
 * draw_palette clears the palette's hits, dims the window with dim_window to get the panel's
 * column and top, then passes a Frame to the drawing step for the current mode. Each step sizes
 * its panel from the overlay constants, draws it, and stores the panel, rows, scroll area or
 * buttons in hits. The pointer and accessibility code read them until the next frame.
 */
#include "views/palette/palette_draw.hpp"

#include <algorithm>
#include <cmath>

namespace git_client {
namespace {

using varo_ui::Color;
using varo_ui::Rect;

using namespace overlay;

constexpr double MAX_WIDTH = 620;

// Bundles the four references every drawing step needs; the palette is not const because drawing
// moves its scroll and fills its hits.
struct Frame {
  CommandPalette& palette;
  varo_ui::Scene& scene;
  varo_ui::TextRenderer& text;
  const varo_ui::Theme& theme;
};

void footer(Frame& f, const Rect& panel, std::string_view hint) {
  draw_footer(f.scene, f.text, f.theme, panel, hint);
}

// The list of matching actions under the query field.
double draw_list(Frame& f, double x0, double x1, double top, std::size_t rows) {
  auto& palette = f.palette;
  const auto& visible = palette.visible();
  // With nothing to show, one line of text takes a row and no rows or scroll area are recorded, so
  // nothing in the list can be clicked.
  if (visible.empty()) {
    f.text.draw_text(f.scene, "No matching actions", TEXT_SIZE, f.theme.secondary_text,
                     {x0 + PADDING, top + 8});
    return top + ROW_HEIGHT;
  }
  // This must come before the loop, because it may change scroll() so that the selected row is
  // among the `rows` drawn.
  palette.keep_selection_visible(rows);
  double y = top;
  // i is a position in visible, not a screen row: scroll 5 with 10 rows draws positions 5 to 14.
  for (std::size_t i = palette.scroll(); i < visible.size() && i < palette.scroll() + rows; ++i) {
    const PaletteEntry& entry = palette.entries()[visible[i]];
    const Rect row{x0 + 4, y, x1 - 4, y + ROW_HEIGHT};
    if (i == palette.selected()) draw_selected_row(f.scene, f.theme, row);
    std::string label = entry.spec.label();
    if (entry.spec.takes_parameters()) label += "\u2026";
    const Color colour =
        entry.spec.is_destructive() ? f.theme.status_deleted : f.theme.primary_text;
    double available = row.width() - 2 * PADDING;
    // The shortcut is right-aligned, and the label space loses its width plus a 16-pixel gap,
    // never going below 0.
    if (!entry.shortcut.empty()) {
      const double key_width = f.text.measure(entry.shortcut, SMALL_SIZE);
      f.text.draw_text(f.scene, entry.shortcut, SMALL_SIZE, f.theme.secondary_text,
                       {row.x1 - PADDING - key_width, y + 8.5});
      available = std::max(0.0, available - key_width - 16);
    }
    const double label_width = std::min(f.text.measure(label, TEXT_SIZE), available);
    f.text.draw_text(f.scene, label, TEXT_SIZE, colour, {row.x0 + PADDING, y + 7}, available);
    // Example: a 620-wide panel gives a 612-wide row and 592 available; a 60-wide shortcut leaves
    // 516; a 100-wide label leaves rest 516 - 100 - 12 = 404, so the resource label goes 12 after
    // the label, clipped to 404. At rest 24 or less it is left out.
    const double rest = available - label_width - 12;
    if (!entry.resource_label.empty() && rest > 24) {
      f.text.draw_text(f.scene, entry.resource_label, SMALL_SIZE, f.theme.secondary_text,
                       {row.x0 + PADDING + label_width + 12, y + 8.5}, rest);
    }
    // The row is stored with its position in visible, the number that accessibility ids and
    // pointer hits use.
    palette.hits().rows.emplace_back(row, i);
    y += ROW_HEIGHT;
  }
  // Example of these pixel sizes: 25 entries in 10 rows scrolled to 15 give a viewport 320 tall,
  // content 800 and offset 480.
  const ScrollArea list{{x0, top, x1, top + ROW_HEIGHT * static_cast<double>(rows)},
                        ROW_HEIGHT * static_cast<double>(visible.size()),
                        ROW_HEIGHT * static_cast<double>(palette.scroll())};
  draw_scrollbar(f.scene, f.theme, list, false);
  palette.hits().list = list;
  return y;
}

void draw_browse(Frame& f, const Rect& window, double x0, double x1, double top) {
  // At least one row and at most MAX_ROWS or the match count, then cut to what fits below 82
  // pixels of field, gaps and footer. Example: window bottom 800 and top 96 leave 800 - 12 - 96 -
  // 82 = 610, room for 19, so 25 matches show 10 and the panel is 402 tall.
  const std::size_t rows =
      rows_that_fit(window, top, PADDING + FIELD_HEIGHT + 6 + 6 + FOOTER_HEIGHT,
                    std::max<std::size_t>(1, std::min(MAX_ROWS, f.palette.visible().size())));
  const Rect panel{x0, top, x1,
                   top + PADDING + FIELD_HEIGHT + 6 + static_cast<double>(rows) * ROW_HEIGHT + 6 +
                       FOOTER_HEIGHT};
  draw_panel(f.scene, f.theme, panel);
  f.palette.hits().panel = panel;
  f.palette.query_input().draw(
      f.scene, f.text, f.theme,
      {x0 + PADDING, top + PADDING, x1 - PADDING, top + PADDING + FIELD_HEIGHT});
  // The list starts 6 below the field, the same gap counted in the panel height.
  draw_list(f, x0, x1, top + PADDING + FIELD_HEIGHT + 6, rows);
  footer(f, panel, "\u2191\u2193 to choose \u00b7 Enter to run \u00b7 Esc to close");
}

void draw_parameter(Frame& f, double x0, double x1, double top) {
  const PaletteEntry* entry = f.palette.chosen();
  // Without a chosen entry nothing is drawn, and hits stay as draw_palette cleared them.
  if (!entry) return;
  const double width = x1 - x0 - 2 * PADDING;
  const std::string& description = entry->spec.description();
  // Measured wrapped at the same width it is drawn with, plus a 6-pixel gap; an empty description
  // takes no room.
  const double description_height =
      description.empty() ? 0 : f.text.measure_wrapped(description, SMALL_SIZE, 0, width) + 6;
  // The sum of the steps y takes below: title 22, description, field label 18, field, 10 spare and
  // the footer.
  const double height = PADDING + 22 + description_height + 18 + FIELD_HEIGHT + 10 + FOOTER_HEIGHT;
  const Rect panel{x0, top, x1, top + height};
  draw_panel(f.scene, f.theme, panel);
  f.palette.hits().panel = panel;
  double y = top + PADDING;
  f.text.draw_text_weighted(f.scene, entry->spec.label(), 14, f.theme.primary_text,
                            {x0 + PADDING, y}, width, varo_ui::kWeightSemibold);
  y += 22;
  if (!description.empty()) {
    f.text.draw_text_wrapped(f.scene, description, SMALL_SIZE, f.theme.secondary_text,
                             {x0 + PADDING, y}, width, 0);
    y += description_height;
  }
  f.text.draw_text(f.scene, f.palette.parameter_input().label(), SMALL_SIZE, f.theme.secondary_text,
                   {x0 + PADDING, y});
  y += 18;
  f.palette.parameter_input().draw(f.scene, f.text, f.theme,
                                   {x0 + PADDING, y, x1 - PADDING, y + FIELD_HEIGHT});
  footer(f, panel, "Enter to run \u00b7 Esc to go back");
}

void draw_confirm(Frame& f, double x0, double x1, double top) {
  const PaletteEntry* entry = f.palette.chosen();
  if (!entry) return;
  const double width = x1 - x0 - 2 * PADDING;
  const double height = PADDING + 24 + 20 + 20 + 34 + PADDING + FOOTER_HEIGHT;
  const Rect panel{x0, top, x1, top + height};
  // Outlined in the destructive colour, unlike draw_panel's separator outline.
  f.scene.fill_rounded_rect(panel, 10, varo_ui::Colors::lift(f.theme, 1.0));
  f.scene.stroke_rounded_rect(panel, 10, f.theme.status_deleted);
  f.palette.hits().panel = panel;
  double y = top + PADDING;
  f.text.draw_text_weighted(f.scene, entry->spec.label() + "?", 14, f.theme.primary_text,
                            {x0 + PADDING, y}, width, varo_ui::kWeightSemibold);
  y += 24;
  if (!entry->resource_label.empty()) {
    f.text.draw_text(f.scene, entry->resource_label, TEXT_SIZE, f.theme.secondary_text,
                     {x0 + PADDING, y}, width);
  }
  y += 20;
  // Every change the palette asks about is in the undo log; stepping back is itself redone.
  const bool steps_back = entry->spec.id() == "undo-back-to" || entry->spec.id() == "redo-up-to";
  f.text.draw_text(f.scene,
                   steps_back ? "Redo (Ctrl+Shift+Z) or Undo (Ctrl+Z) steps back again."
                              : "Undo (Ctrl+Z) takes it back.",
                   SMALL_SIZE, f.theme.secondary_text, {x0 + PADDING, y}, width);
  y += 20;
  const std::string& confirm_label = entry->spec.label();
  // The buttons are right-aligned, each 28 wider than its label, with cancel 8 to the left: at
  // panel right 810 with an 88-wide confirm, confirm spans 712 to 800.
  const double confirm_width = f.text.measure(confirm_label, TEXT_SIZE) + 28;
  const Rect confirm{x1 - PADDING - confirm_width, y, x1 - PADDING, y + 30};
  const double cancel_width = f.text.measure("Cancel", TEXT_SIZE) + 28;
  const Rect cancel{confirm.x0 - 8 - cancel_width, y, confirm.x0 - 8, y + 30};
  f.scene.fill_rounded_rect(confirm, 6, f.theme.status_deleted);
  f.text.draw_text(f.scene, confirm_label, TEXT_SIZE, f.theme.on_accent, {confirm.x0 + 14, y + 6});
  f.scene.stroke_rounded_rect(cancel, 6, f.theme.separator);
  f.text.draw_text(f.scene, "Cancel", TEXT_SIZE, f.theme.primary_text, {cancel.x0 + 14, y + 6});
  // Stored so pointer presses and the accessibility buttons find the same rectangles.
  f.palette.hits().confirm_button = confirm;
  f.palette.hits().cancel_button = cancel;
  footer(f, panel, "Enter to confirm \u00b7 Esc to cancel");
}

}  // namespace

namespace overlay {

Place dim_window(varo_ui::Scene& scene, const Rect& window) {
  scene.fill_rect(window, Color{0, 0, 0, 0.45});
  // At most 620 wide, the window less 12-pixel margins, never negative, centred, with its top 12%
  // down but at least MARGIN. A 1000 by 800 window gives x0 190, width 620 and top 96; a 500-wide
  // one gives x0 12 and width 476.
  const double width = std::min(MAX_WIDTH, std::max(0.0, window.width() - 2 * MARGIN));
  const double x0 = window.x0 + (window.width() - width) / 2;
  return {x0, x0 + width, window.y0 + std::max(MARGIN, std::round(window.height() * 0.12))};
}

void draw_panel(varo_ui::Scene& scene, const varo_ui::Theme& theme, const Rect& panel) {
  scene.fill_rounded_rect(panel, 10, varo_ui::Colors::lift(theme, 1.0));
  scene.stroke_rounded_rect(panel, 10, theme.separator);
}

void draw_footer(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                 const Rect& panel, std::string_view hint) {
  const double y = panel.y1 - FOOTER_HEIGHT;
  scene.hline(panel.x0, panel.x1, y, theme.separator);
  text.draw_text(scene, hint, SMALL_SIZE, theme.secondary_text, {panel.x0 + PADDING, y + 6},
                 panel.width() - 2 * PADDING);
}

void draw_button(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                 const Rect& button, std::string_view label, bool primary, bool enabled) {
  // Only a primary, enabled button gets the accent fill; a disabled one keeps the lifted fill and
  // greys its text.
  const auto fill = primary && enabled ? theme.accent : varo_ui::Colors::lift(theme, 2.0);
  scene.fill_rounded_rect(button, 6, fill);
  const auto colour =
      !enabled ? theme.disabled_text : (primary ? theme.on_accent : theme.primary_text);
  const double width = text.measure(std::string(label), TEXT_SIZE);
  // The label is centred across the button by its measured width.
  text.draw_text(scene, std::string(label), TEXT_SIZE, colour,
                 {(button.x0 + button.x1 - width) / 2, button.y0 + 8});
}

void draw_selected_row(varo_ui::Scene& scene, const varo_ui::Theme& theme, const Rect& row) {
  Color highlight = theme.accent;
  // The accent at 22% opacity, so the row's text stays readable over it.
  highlight.a = 0.22;
  scene.fill_rounded_rect(row, 6, highlight);
}

std::size_t rows_that_fit(const Rect& window, double top, double taken, std::size_t wanted) {
  const double room = window.y1 - MARGIN - top - taken;
  // At least one row even when no room is left: room 610 gives floor(610 / 32) = 19.
  const auto fits = static_cast<std::size_t>(std::max(1.0, std::floor(room / ROW_HEIGHT)));
  return std::min(wanted, fits);
}

}  // namespace overlay

void draw_palette(CommandPalette& palette, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                  const varo_ui::Theme& theme, const Rect& window) {
  if (!palette.is_open()) return;
  // Cleared first so only what this frame draws can be hit; a step that draws nothing leaves hits
  // empty.
  palette.hits() = {};
  const auto [x0, x1, top] = dim_window(scene, window);
  Frame f{palette, scene, text, theme};
  switch (palette.mode()) {
    case CommandPalette::Mode::Browse:
      draw_browse(f, window, x0, x1, top);
      break;
    case CommandPalette::Mode::Parameter:
      draw_parameter(f, x0, x1, top);
      break;
    case CommandPalette::Mode::Confirm:
      draw_confirm(f, x0, x1, top);
      break;
    case CommandPalette::Mode::Closed:
      break;
  }
}

}  // namespace git_client
