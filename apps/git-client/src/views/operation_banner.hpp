#pragma once

#include <optional>
#include <string>

#include "repository/snapshot.hpp"
#include "varo_ui/geometry.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

namespace git_client {

inline constexpr double OPERATION_BANNER_HEIGHT = 34;

// Where a rebase stands, for the banner: "2 of 5", and the commit it stopped at for editing.
struct RebaseStop {
  std::string position;
  std::string editing;
};

// What the banner under the header says; empty when nothing is in progress.
std::string operation_banner_text(OperationInProgress operation, const RebaseStop& rebase = {});
// "Abort merge" ("Abort cherry-pick", "Abort revert", "Abort rebase"), with "?" while armed.
std::string abort_label(OperationInProgress operation, bool armed);

// A merge, cherry-pick, revert or rebase has Continue and Abort; the others have Skip too.
struct OperationBannerResult {
  varo_ui::Rect banner;
  std::optional<varo_ui::Rect> continue_button;
  std::optional<varo_ui::Rect> skip_button;
  std::optional<varo_ui::Rect> abort_button;
};

// Draws the banner across `area`'s top OPERATION_BANNER_HEIGHT pixels.
OperationBannerResult draw_operation_banner(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                            const varo_ui::Theme& theme, const varo_ui::Rect& area,
                                            OperationInProgress operation, bool abort_armed,
                                            const RebaseStop& rebase = {});

}  // namespace git_client
