#pragma once

#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"
#include "views/tags/tag_form.hpp"

namespace git_client {

// Draws an open tag form over `window` as the other overlays are drawn, and records its
// clickable places in the form's hits. Draws nothing when the form is closed.
void draw_tag_form(TagForm& form, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                   const varo_ui::Theme& theme, const varo_ui::Rect& window);

}  // namespace git_client
