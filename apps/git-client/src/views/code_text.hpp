#pragma once

#include <cstddef>
#include <string_view>

#include "diff/highlight.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

namespace git_client {

varo_ui::Color token_colour(const varo_ui::Theme& theme, TokenKind kind);

// Whether tabs and trailing spaces get faint marks ("→" and "·") over them, and where the
// trailing white space of the text drawn begins (npos: none of it is trailing, as in a wrapped
// line's first rows).
struct WhitespaceMarks {
  bool shown = false;
  std::size_t trailing_from = std::string_view::npos;
};

// Where the run of spaces and tabs that ends `line` begins; npos when it ends in something else.
std::size_t trailing_whitespace_start(std::string_view line);

// One line of code in the code face on a single line, coloured by token kind when `syntax` is on.
// Only its shown prefix is tokenized and laid out; a longer line ends in "…".
void draw_code_text(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                    std::string_view line, std::string_view language, bool syntax,
                    varo_ui::Point at, double size, WhitespaceMarks marks = {});

}  // namespace git_client
