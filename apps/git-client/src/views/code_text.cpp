#include "views/code_text.hpp"

#include <string>

#include "views/shown_text.hpp"

namespace git_client {

varo_ui::Color token_colour(const varo_ui::Theme& theme, TokenKind kind) {
  switch (kind) {
    case TokenKind::Plain:
      return theme.primary_text;
    case TokenKind::Keyword:
      return theme.keyword;
    case TokenKind::String:
      return theme.status_added;
    case TokenKind::Comment:
      return theme.secondary_text;
    case TokenKind::Number:
      return theme.status_modified;
    case TokenKind::Type:
      return theme.status_renamed;
    case TokenKind::Punctuation:
      return theme.punctuation;
  }
  return theme.primary_text;
}

void draw_code_text(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                    std::string_view line, std::string_view language, bool syntax,
                    varo_ui::Point at, double size) {
  if (line.empty()) return;
  if (!syntax) {
    std::string storage;
    text.draw_text_styled(scene, shown_text(line, storage), size, theme.primary_text, at);
    return;
  }
  const ShownPrefix shown = shown_prefix(line);
  double x = at.x;
  for (const Token& token : tokenize(shown.text, language)) {
    text.draw_text_styled(scene, token.text, size, token_colour(theme, token.kind), {x, at.y});
    x += text.measure_styled(token.text, size);
  }
  if (shown.cut) text.draw_text_styled(scene, "\u2026", size, theme.secondary_text, {x, at.y});
}

}  // namespace git_client
