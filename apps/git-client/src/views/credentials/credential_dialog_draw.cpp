/*
 * Lays out the credentials dialog from top to bottom with one running y: the title with the URL,
 * two labelled fields, the Remember checkbox row and the Cancel and Sign in buttons, then the
 * footer. The panel height is summed beforehand from the same constants, so a change to one row's
 * spacing must be made in both places. Hits are reset, then refilled from the rectangles just
 * drawn.
 */
#include "views/credentials/credential_dialog_draw.hpp"

#include "views/palette/palette_draw.hpp"

namespace git_client {
namespace {

using namespace overlay;
using varo_ui::Rect;

constexpr double LABEL_HEIGHT = 20;
constexpr double BUTTON_WIDTH = 90;
constexpr double BOX = 16;

}  // namespace

void draw_credential_dialog(CredentialDialog& dialog, varo_ui::Scene& scene,
                            varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                            const Rect& window) {
  if (!dialog.is_open()) return;
  dialog.hits() = {};
  const auto [x0, x1, top] = dim_window(scene, window);
  // The two field rows are each a label, a field and a 6 pixel gap.
  const double height = PADDING + LABEL_HEIGHT + 2 * (LABEL_HEIGHT + FIELD_HEIGHT + 6) +
                        ROW_HEIGHT + FIELD_HEIGHT + PADDING + FOOTER_HEIGHT;
  const Rect panel{x0, top, x1, top + height};
  draw_panel(scene, theme, panel);
  dialog.hits().panel = panel;

  const double inner = x1 - x0 - 2 * PADDING;
  double y = top + PADDING;
  // request() is present here because the early return above covers a closed dialog.
  text.draw_text(scene, "Sign in to " + dialog.request()->needed.url, TEXT_SIZE, theme.primary_text,
                 {x0 + PADDING, y}, inner);
  y += LABEL_HEIGHT;
  for (varo_ui::TextInput* input : {&dialog.username_input(), &dialog.password_input()}) {
    text.draw_text(scene, input->label(), SMALL_SIZE, theme.secondary_text, {x0 + PADDING, y + 3});
    y += LABEL_HEIGHT;
    input->draw(scene, text, theme, {x0 + PADDING, y, x1 - PADDING, y + FIELD_HEIGHT});
    y += FIELD_HEIGHT + 6;
  }

  // The Remember hit area is the left half of the inner width, label included, not just the box.
  const Rect remember{x0 + PADDING, y, x0 + PADDING + inner / 2, y + ROW_HEIGHT};
  const Rect box{remember.x0, y + (ROW_HEIGHT - BOX) / 2, remember.x0 + BOX,
                 y + (ROW_HEIGHT + BOX) / 2};
  if (dialog.remember()) {
    scene.fill_rounded_rect(box, 3, theme.accent);
    // These two strokes draw a tick inside the 16 pixel box.
    scene.stroke_line({box.x0 + 4, box.y0 + 8}, {box.x0 + 7, box.y0 + 11}, 2, theme.on_accent);
    scene.stroke_line({box.x0 + 7, box.y0 + 11}, {box.x0 + 12, box.y0 + 5}, 2, theme.on_accent);
  } else {
    scene.stroke_rounded_rect(box, 3, theme.secondary_text, 1.5);
  }
  // The focus ring sits 3 pixels outside the box.
  if (dialog.focus() == CredentialDialog::Focus::Remember) {
    scene.stroke_rounded_rect({box.x0 - 3, box.y0 - 3, box.x1 + 3, box.y1 + 3}, 4, theme.accent,
                              1.5);
  }
  text.draw_text(scene, "Remember", TEXT_SIZE, theme.primary_text, {box.x1 + 8, y + 8});
  dialog.hits().remember = remember;
  y += ROW_HEIGHT;

  const Rect sign_in{x1 - PADDING - BUTTON_WIDTH, y, x1 - PADDING, y + FIELD_HEIGHT};
  const Rect cancel{sign_in.x0 - 8 - BUTTON_WIDTH, y, sign_in.x0 - 8, y + FIELD_HEIGHT};
  draw_button(scene, text, theme, cancel, "Cancel", false, true);
  // Sign in is drawn enabled only while both fields hold text, matching the accessibility node's
  // disabled state.
  draw_button(scene, text, theme, sign_in, "Sign in", true, dialog.can_submit());
  dialog.hits().cancel = cancel;
  dialog.hits().sign_in = sign_in;

  draw_footer(scene, text, theme, panel,
              "Tab to move \u00b7 Space to tick \u00b7 Enter to sign in \u00b7 Esc to cancel");
}

}  // namespace git_client
