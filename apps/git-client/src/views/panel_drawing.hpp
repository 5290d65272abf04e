#pragma once

#include <optional>
#include <string_view>

#include "repository/snapshot.hpp"
#include "varo_ui/color.hpp"
#include "varo_ui/geometry.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

// Drawing pieces shared by the Changes, History and Branches panels and the main window.
namespace git_client::panel {

// Selections, buttons and badges sit on this lift of the panel surface.
varo_ui::Color raised_surface(const varo_ui::Theme& theme);
// Faint rules between rows.
varo_ui::Color faint_rule(const varo_ui::Theme& theme);

varo_ui::Color change_kind_colour(const varo_ui::Theme& theme, ChangeKind kind);

// The same person always gets the same of the six categorical colours.
std::size_t avatar_colour_index(std::string_view email);
varo_ui::Color avatar_colour(const varo_ui::Theme& theme, std::string_view email);

// A fully rounded label of height `height` at (x, y). Returns the advance to the next badge
// (its width + 6).
double draw_badge(varo_ui::Scene& scene, varo_ui::TextRenderer& text, std::string_view label,
                  varo_ui::Point at, double height, const varo_ui::Color& fill,
                  const varo_ui::Color& text_colour,
                  std::optional<varo_ui::Color> outline = std::nullopt);
// The width `draw_badge` would give the badge (without the gap after it).
double badge_width(varo_ui::TextRenderer& text, std::string_view label, double height);

// Text whose right edge ends at `right`.
void draw_right_aligned(varo_ui::Scene& scene, varo_ui::TextRenderer& text, std::string_view s,
                        double size, const varo_ui::Color& colour, double right, double top,
                        int weight = varo_ui::kWeightRegular);
void draw_right_aligned_styled(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                               std::string_view s, double size, const varo_ui::Color& colour,
                               double right, double top);
// Text centred between `left` and `right`.
void draw_centred(varo_ui::Scene& scene, varo_ui::TextRenderer& text, std::string_view s,
                  double size, const varo_ui::Color& colour, double left, double right, double top,
                  int weight = varo_ui::kWeightRegular);

// Text laid out to a width, or nothing when the width leaves no room at all.
void draw_fitted(varo_ui::Scene& scene, varo_ui::TextRenderer& text, std::string_view s,
                 double size, const varo_ui::Color& colour, varo_ui::Point at, double width,
                 int weight = varo_ui::kWeightRegular);

}  // namespace git_client::panel
