#pragma once

#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"
#include "views/palette/command_palette.hpp"

namespace git_client {

// The look the window's overlays share (the palette, the repository chooser): the window dimmed,
// a raised panel near its top, a field, rows and a line of key hints at the panel's foot.
namespace overlay {

inline constexpr double PADDING = 10;
inline constexpr double MARGIN = 12;
inline constexpr double FIELD_HEIGHT = 34;
inline constexpr double ROW_HEIGHT = 32;
inline constexpr double FOOTER_HEIGHT = 26;
inline constexpr double TEXT_SIZE = 13;
inline constexpr double SMALL_SIZE = 11.5;
inline constexpr std::size_t MAX_ROWS = 10;

// Where the panel goes across the window, after dimming the window.
struct Place {
  double x0;
  double x1;
  double top;
};
Place dim_window(varo_ui::Scene& scene, const varo_ui::Rect& window);
void draw_panel(varo_ui::Scene& scene, const varo_ui::Theme& theme, const varo_ui::Rect& panel);
void draw_footer(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                 const varo_ui::Rect& panel, std::string_view hint);
// A dialog's button: `primary` is the one Enter presses, filled with the accent while enabled.
void draw_button(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                 const varo_ui::Rect& button, std::string_view label, bool primary, bool enabled);
void draw_selected_row(varo_ui::Scene& scene, const varo_ui::Theme& theme,
                       const varo_ui::Rect& row);
// How many rows fit below `top` with `above` and `below` taken by the rest of the panel.
std::size_t rows_that_fit(const varo_ui::Rect& window, double top, double taken,
                          std::size_t wanted);

}  // namespace overlay

// Draws an open palette over `window` (the whole window, dimmed underneath) and records its
// clickable places in the palette's hits. Draws nothing when the palette is closed.
void draw_palette(CommandPalette& palette, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                  const varo_ui::Theme& theme, const varo_ui::Rect& window);

}  // namespace git_client
