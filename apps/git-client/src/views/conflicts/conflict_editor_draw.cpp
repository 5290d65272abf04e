/*
 * Draws the open conflict editor as a modal panel over the dimmed window: a title, a multi-line
 * input, an error row, Cancel and "Use this result" buttons, and a key-hint footer. Each call
 * first resets the editor's hit rectangles and then refills them with the panel and both buttons
 * as drawn, so pointer handling always reads the rectangles of the latest frame.
 */
#include "views/conflicts/conflict_editor_draw.hpp"

#include <algorithm>

#include "views/palette/palette_draw.hpp"

namespace git_client {
namespace {

using namespace overlay;
using varo_ui::Rect;

constexpr double LABEL_HEIGHT = 20;
constexpr double BUTTON_WIDTH = 130;
constexpr double ERROR_HEIGHT = 22;

}  // namespace

void draw_conflict_editor(ConflictEditor& editor, varo_ui::Scene& scene,
                          varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                          const Rect& window) {
  if (!editor.is_open()) return;
  // Cleared before drawing, so a rectangle from an earlier frame of another size is never hit.
  editor.hits() = {};
  const auto [x0, x1, top] = dim_window(scene, window);
  const double inner = x1 - x0 - 2 * PADDING;
  const double fixed =
      PADDING + LABEL_HEIGHT + 6 + ERROR_HEIGHT + FIELD_HEIGHT + PADDING + FOOTER_HEIGHT;
  const double room = std::max(window.y1 - MARGIN - top - fixed, FIELD_HEIGHT);
  // The field grows with the text's preferred height, from at least three field heights up to the
  // room the window leaves below the fixed rows.
  const double field_height =
      std::clamp(editor.input().preferred_height(text, inner), FIELD_HEIGHT * 3, room);
  const Rect panel{x0, top, x1, top + fixed + field_height};
  draw_panel(scene, theme, panel);
  editor.hits().panel = panel;

  double y = top + PADDING;
  text.draw_text(scene, editor.title(), TEXT_SIZE, theme.primary_text, {x0 + PADDING, y}, inner);
  y += LABEL_HEIGHT + 6;
  editor.input().draw(scene, text, theme, {x0 + PADDING, y, x1 - PADDING, y + field_height});
  y += field_height;
  if (editor.error()) {
    text.draw_text(scene, *editor.error(), SMALL_SIZE, theme.status_deleted, {x0 + PADDING, y + 4},
                   inner);
  }
  // The error row is reserved even with no error, so the buttons do not jump when an error appears
  // or goes.
  y += ERROR_HEIGHT;
  const Rect save{x1 - PADDING - BUTTON_WIDTH, y, x1 - PADDING, y + FIELD_HEIGHT};
  // Cancel has the same width as the save button and sits 8 pixels to its left.
  const Rect cancel{save.x0 - 8 - BUTTON_WIDTH, y, save.x0 - 8, y + FIELD_HEIGHT};
  draw_button(scene, text, theme, cancel, "Cancel", false, true);
  draw_button(scene, text, theme, save, "Use this result", true, true);
  editor.hits().cancel = cancel;
  editor.hits().save = save;
  draw_footer(scene, text, theme, panel,
              "Enter for a new line \u00b7 Ctrl+Enter to use this result \u00b7 Esc to cancel");
}

}  // namespace git_client
