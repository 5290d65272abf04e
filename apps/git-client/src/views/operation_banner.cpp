/*
 * Builds the message and buttons of the banner shown while a merge, cherry-pick, revert, rebase or
 * other operation is unfinished. draw_operation_banner fills the strip and lays out its buttons
 * from the right edge inward with banner_button. It then fits the text from operation_banner_text
 * into the space the buttons leave. The returned rectangles let the caller hit-test clicks. The
 * armed form of the abort button gets a trailing "?" from abort_label and is drawn filled in the
 * deleted colour.
 */
#include "views/operation_banner.hpp"

#include <algorithm>

#include "views/panel_drawing.hpp"

namespace git_client {

std::string operation_banner_text(OperationInProgress operation, const RebaseStop& rebase) {
  // Shared tail of the messages for the operations the banner's Continue can finish.
  constexpr const char* conclude =
      " in progress \u2014 settle the conflicts, mark them resolved, then continue";
  switch (operation) {
    // None leaves the switch and reaches the empty return below.
    case OperationInProgress::None:
      break;
    case OperationInProgress::Merge:
      return std::string("Merge") + conclude;
    case OperationInProgress::CherryPick:
      return std::string("Cherry-pick") + conclude;
    case OperationInProgress::Revert:
      return std::string("Revert") + conclude;
    case OperationInProgress::Rebase:
      // An edit stop names the commit and asks for changes rather than for conflict resolution.
      if (!rebase.editing.empty()) {
        return "Rebase stopped to edit " + rebase.editing +
               " \u2014 change and stage what you want, then continue";
      }
      // The position is bracketed only when known, e.g. "Rebase (2 of 5) in progress — …".
      return "Rebase" + (rebase.position.empty() ? "" : " (" + rebase.position + ")") + conclude;
    case OperationInProgress::Other:
      return "A bisect or patch series is in progress \u2014 finish it with git";
  }
  return {};
}

std::string abort_label(OperationInProgress operation, bool armed) {
  // Any operation other than the three named, Merge included, gets "Abort merge".
  const char* what = operation == OperationInProgress::CherryPick ? "Abort cherry-pick"
                     : operation == OperationInProgress::Revert   ? "Abort revert"
                     : operation == OperationInProgress::Rebase   ? "Abort rebase"
                                                                  : "Abort merge";
  return std::string(what) + (armed ? "?" : "");
}

namespace {

// A button at the banner's right end, left of `right`; its rectangle.
varo_ui::Rect banner_button(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                            const varo_ui::Theme& theme, const varo_ui::Rect& banner, double right,
                            const std::string& label, bool danger, bool armed) {
  // The width is the label at size 12 plus 12 pixels of padding on each side; the button is inset
  // 5 pixels from the banner's top and bottom.
  const double width = text.measure(label, 12) + 24;
  const varo_ui::Rect button{right - width, banner.y0 + 5, right, banner.y1 - 5};
  scene.fill_rounded_rect(button, 6, armed ? theme.status_deleted : panel::raised_surface(theme));
  const varo_ui::Color ink = armed    ? varo_ui::Color::white()
                             : danger ? theme.status_deleted
                                      : theme.primary_text;
  panel::draw_centred(scene, text, label, 12, ink, button.x0, button.x1, button.y0 + 5,
                      varo_ui::kWeightMedium);
  return button;
}

}  // namespace

OperationBannerResult draw_operation_banner(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                            const varo_ui::Theme& theme, const varo_ui::Rect& area,
                                            OperationInProgress operation, bool abort_armed,
                                            const RebaseStop& rebase) {
  OperationBannerResult result;
  result.banner = {area.x0, area.y0, area.x1, area.y0 + OPERATION_BANNER_HEIGHT};
  const varo_ui::Rect& b = result.banner;
  scene.fill_rect(b, theme.status_modified.with_alpha8(48));
  scene.hline(b.x0, b.x1, b.y1 - 1, theme.separator);
  double text_end = b.x1 - 16;
  // None and Other get no buttons, so their text runs to 16 pixels short of the right edge.
  if (operation != OperationInProgress::None && operation != OperationInProgress::Other) {
    // Right to left: Abort, then Skip (picks only), then Continue.
    result.abort_button = banner_button(scene, text, theme, b, b.x1 - 12,
                                        abort_label(operation, abort_armed), true, abort_armed);
    double right = result.abort_button->x0 - 8;
    if (operation != OperationInProgress::Merge) {
      result.skip_button = banner_button(scene, text, theme, b, right, "Skip commit", false, false);
      right = result.skip_button->x0 - 8;
    }
    result.continue_button = banner_button(scene, text, theme, b, right, "Continue", false, false);
    text_end = result.continue_button->x0 - 12;
  }
  // The floor of 1 keeps draw_fitted from receiving a zero or negative width when the buttons fill
  // the banner.
  panel::draw_fitted(scene, text, operation_banner_text(operation, rebase), 12.5,
                     theme.primary_text, {b.x0 + 16, b.y0 + 9},
                     std::max(text_end - (b.x0 + 16), 1.0), varo_ui::kWeightMedium);
  return result;
}

}  // namespace git_client
