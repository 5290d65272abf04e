#pragma once

#include "varo_ui/geometry.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"
#include "views/conflicts/conflict_editor.hpp"

namespace git_client {

// Draws an open editor over `window` (dimmed underneath) and records its clickable places.
void draw_conflict_editor(ConflictEditor& editor, varo_ui::Scene& scene,
                          varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                          const varo_ui::Rect& window);

}  // namespace git_client
