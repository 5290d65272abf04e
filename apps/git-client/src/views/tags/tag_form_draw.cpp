/*
 * Draws the open tag form from the top down over a dimmed window: title, two labelled fields, an
 * error line, a button row and a footer. The panel's height is added up in advance from the same
 * steps the drawing then walks. The panel and button rects are written into form.hits(), which
 * TagForm's pointer handling tests presses against.
 */
#include "views/tags/tag_form_draw.hpp"

#include <algorithm>

#include "views/palette/palette_draw.hpp"

namespace git_client {
namespace {

using namespace overlay;
using varo_ui::Rect;

constexpr double LABEL_HEIGHT = 20;
constexpr double BUTTON_WIDTH = 100;
constexpr double ERROR_HEIGHT = 22;

}  // namespace

void draw_tag_form(TagForm& form, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                   const varo_ui::Theme& theme, const Rect& window) {
  if (!form.is_open()) return;
  // Old hit rects are cleared first, so none from an earlier frame survive this one.
  form.hits() = {};
  const auto [x0, x1, top] = dim_window(scene, window);
  const double inner = x1 - x0 - 2 * PADDING;
  // The message field grows with its text but never shrinks below one field's height.
  const double message_height =
      std::max(FIELD_HEIGHT, form.message_input().preferred_height(text, inner));
  // This sum must match the steps below: the title, two labels, the name field, a 6 gap, the
  // message, a 6 gap, the error line, the buttons, padding and the footer. If a row is added below
  // but not here, the panel will no longer fit its content.
  const double height = PADDING + LABEL_HEIGHT + 2 * LABEL_HEIGHT + FIELD_HEIGHT + 6 +
                        message_height + 6 + ERROR_HEIGHT + FIELD_HEIGHT + PADDING + FOOTER_HEIGHT;
  const Rect panel{x0, top, x1, top + height};
  draw_panel(scene, theme, panel);
  form.hits().panel = panel;

  double y = top + PADDING;
  text.draw_text(scene, form.title(), TEXT_SIZE, theme.primary_text, {x0 + PADDING, y}, inner);
  y += LABEL_HEIGHT;
  for (varo_ui::TextInput* input : {&form.name_input(), &form.message_input()}) {
    const double field_height = input == &form.name_input() ? FIELD_HEIGHT : message_height;
    text.draw_text(scene, input->label(), SMALL_SIZE, theme.secondary_text, {x0 + PADDING, y + 3});
    y += LABEL_HEIGHT;
    input->draw(scene, text, theme, {x0 + PADDING, y, x1 - PADDING, y + field_height});
    y += field_height + 6;
  }
  // Why the last "Create tag" did not create it, until the next edit.
  if (form.error()) {
    text.draw_text(scene, *form.error(), SMALL_SIZE, theme.status_deleted, {x0 + PADDING, y + 3},
                   inner);
  }
  // The error line's space is kept even with no error, so the buttons stay put when one appears.
  y += ERROR_HEIGHT;

  // Create sits against the right padding, and Cancel sits 8 to its left with the same width.
  const Rect create{x1 - PADDING - BUTTON_WIDTH, y, x1 - PADDING, y + FIELD_HEIGHT};
  const Rect cancel{create.x0 - 8 - BUTTON_WIDTH, y, create.x0 - 8, y + FIELD_HEIGHT};
  draw_button(scene, text, theme, cancel, "Cancel", false, true);
  draw_button(scene, text, theme, create, "Create tag", true, form.can_submit());
  form.hits().cancel = cancel;
  form.hits().create = create;

  draw_footer(scene, text, theme, panel,
              "Tab to move \u00b7 Shift+Enter for a new line \u00b7 Enter to create \u00b7 Esc "
              "to cancel");
}

}  // namespace git_client
