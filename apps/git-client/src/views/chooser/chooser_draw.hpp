#pragma once

#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"
#include "views/chooser/repository_chooser.hpp"

namespace git_client {

// Draws an open chooser over `window` as the palette is drawn, and records its clickable
// places in the chooser's hits. Draws nothing when the chooser is closed.
void draw_chooser(RepositoryChooser& chooser, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                  const varo_ui::Theme& theme, const varo_ui::Rect& window);

}  // namespace git_client
