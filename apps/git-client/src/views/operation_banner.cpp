#include "views/operation_banner.hpp"

#include <algorithm>

#include "views/panel_drawing.hpp"

namespace git_client {

std::string operation_banner_text(OperationInProgress operation) {
  constexpr const char* conclude = " in progress \u2014 resolve any conflicts, then commit";
  switch (operation) {
    case OperationInProgress::None:
      break;
    case OperationInProgress::Merge:
      return std::string("Merge") + conclude + " to conclude it";
    case OperationInProgress::CherryPick:
      return std::string("Cherry-pick") + conclude + " to conclude it";
    case OperationInProgress::Revert:
      return std::string("Revert") + conclude + " to conclude it";
    case OperationInProgress::Other:
      return "A rebase, bisect or patch series is in progress \u2014 finish it with git";
  }
  return {};
}

const char* abort_merge_label(bool armed) {
  return armed ? "Abort merge?" : "Abort merge";
}

OperationBannerResult draw_operation_banner(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                            const varo_ui::Theme& theme, const varo_ui::Rect& area,
                                            OperationInProgress operation, bool abort_armed) {
  OperationBannerResult result;
  result.banner = {area.x0, area.y0, area.x1, area.y0 + OPERATION_BANNER_HEIGHT};
  const varo_ui::Rect& b = result.banner;
  scene.fill_rect(b, theme.status_modified.with_alpha8(48));
  scene.hline(b.x0, b.x1, b.y1 - 1, theme.separator);
  double text_end = b.x1 - 16;
  if (operation == OperationInProgress::Merge) {
    const char* label = abort_merge_label(abort_armed);
    const double width = text.measure(label, 12) + 24;
    const varo_ui::Rect button{b.x1 - 12 - width, b.y0 + 5, b.x1 - 12, b.y1 - 5};
    scene.fill_rounded_rect(button, 6,
                            abort_armed ? theme.status_deleted : panel::raised_surface(theme));
    panel::draw_centred(scene, text, label, 12,
                        abort_armed ? varo_ui::Color::white() : theme.status_deleted, button.x0,
                        button.x1, button.y0 + 5, varo_ui::kWeightMedium);
    result.abort_button = button;
    text_end = button.x0 - 12;
  }
  panel::draw_fitted(scene, text, operation_banner_text(operation), 12.5, theme.primary_text,
                     {b.x0 + 16, b.y0 + 9}, std::max(text_end - (b.x0 + 16), 1.0),
                     varo_ui::kWeightMedium);
  return result;
}

}  // namespace git_client
