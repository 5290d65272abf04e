#pragma once

#include <string_view>

#include "diff/highlight.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

namespace git_client {

varo_ui::Color token_colour(const varo_ui::Theme& theme, TokenKind kind);

// One line of code in the code face on a single line, coloured by token kind when `syntax` is on.
// Only its shown prefix is tokenized and laid out; a longer line ends in "…".
void draw_code_text(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                    std::string_view line, std::string_view language, bool syntax,
                    varo_ui::Point at, double size);

}  // namespace git_client
