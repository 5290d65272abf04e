#pragma once

#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"
#include "views/palette/command_palette.hpp"

namespace git_client {

// Draws an open palette over `window` (the whole window, dimmed underneath) and records its
// clickable places in the palette's hits. Draws nothing when the palette is closed.
void draw_palette(CommandPalette& palette, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                  const varo_ui::Theme& theme, const varo_ui::Rect& window);

}  // namespace git_client
