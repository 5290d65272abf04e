/*
 * Draws one line of code at a point: as one run of plain text, or as tokens coloured by kind, with
 * optional faint marks over tabs and trailing spaces. All marks in a line share one budget, passed
 * by reference into draw_marks. In the tokenized path each token is drawn and measured in turn. A
 * running offset finds each token inside the shown prefix, so the caller's trailing-space start
 * can be moved into that token's own indexes. trailing_whitespace_start gives callers the value
 * they pass as WhitespaceMarks::trailing_from.
 */
#include "views/code_text.hpp"

#include <string>

#include "views/shown_text.hpp"

namespace git_client {
namespace {

// Marks past this many in one line are left out: each costs a measure of the text before it.
constexpr int kMostMarksPerLine = 200;

// Marks the tabs of `piece`, and its spaces from `trailing_from` on, `piece` being drawn at `x`.
void draw_marks(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                std::string_view piece, std::size_t trailing_from, double x, double y, double size,
                int& budget) {
  // The budget is shared by reference, so once one token uses it up, the later tokens of the same
  // line get no marks.
  for (std::size_t i = 0; i < piece.size() && budget > 0; ++i) {
    const bool tab = piece[i] == '\t';
    const bool trailing_space = piece[i] == ' ' && i >= trailing_from;
    if (!tab && !trailing_space) continue;
    --budget;
    // The mark's place is the width of the text before it in this piece, so each mark measures a
    // longer prefix; that cost is why the count is capped.
    const double at = x + text.measure_styled(piece.substr(0, i), size);
    text.draw_text_styled(scene, tab ? "\u2192" : "\u00b7", size, theme.disabled_text, {at, y});
  }
}

// Moves a trailing start from shown-prefix indexes into a token's own indexes. Example: start 10
// and a token at offset 7 give 3; a token at offset 12 gives 0, so all its spaces count as
// trailing. npos stays npos.
std::size_t shifted(std::size_t trailing_from, std::size_t offset) {
  if (trailing_from == std::string_view::npos) return trailing_from;
  return trailing_from > offset ? trailing_from - offset : 0;
}

}  // namespace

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
  // Reached only for a value outside the listed kinds.
  return theme.primary_text;
}

// Examples: "ab  " gives 2, "ab" gives npos, "   " gives 0 (the whole line is trailing) and ""
// gives npos.
std::size_t trailing_whitespace_start(std::string_view line) {
  const std::size_t last = line.find_last_not_of(" \t");
  if (last == std::string_view::npos) return line.empty() ? std::string_view::npos : 0;
  return last + 1 < line.size() ? last + 1 : std::string_view::npos;
}

void draw_code_text(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                    std::string_view line, std::string_view language, bool syntax,
                    varo_ui::Point at, double size, WhitespaceMarks marks) {
  if (line.empty()) return;
  // A budget of 0 turns every mark off, because draw_marks loops only while the budget is above 0.
  int budget = marks.shown ? kMostMarksPerLine : 0;
  if (!syntax) {
    std::string storage;
    const std::string_view shown = shown_text(line, storage);
    text.draw_text_styled(scene, shown, size, theme.primary_text, at);
    if (budget > 0)
      draw_marks(scene, text, theme, shown, marks.trailing_from, at.x, at.y, size, budget);
    return;
  }
  const ShownPrefix shown = shown_prefix(line);
  double x = at.x;
  std::size_t offset = 0;
  // Only the shown prefix is tokenized, so a very long line costs no more than its visible start.
  for (const Token& token : tokenize(shown.text, language)) {
    text.draw_text_styled(scene, token.text, size, token_colour(theme, token.kind), {x, at.y});
    // Each token is laid out on its own, so its tabs are placed within it.
    if (budget > 0) {
      // The search starts at the end of the last token, so a repeated token text matches its own
      // place. If it is not found, the offset is left unchanged.
      const std::size_t found = shown.text.find(token.text, offset);
      if (found != std::string_view::npos) offset = found;
      draw_marks(scene, text, theme, token.text, shifted(marks.trailing_from, offset), x, at.y,
                 size, budget);
      offset += token.text.size();
    }
    // Each token starts where the measured width of the one before it ends.
    x += text.measure_styled(token.text, size);
  }
  // The ellipsis follows the last token drawn and marks a line cut to its shown prefix.
  if (shown.cut) text.draw_text_styled(scene, "\u2026", size, theme.secondary_text, {x, at.y});
}

}  // namespace git_client
