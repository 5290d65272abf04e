/*
 * Makes avatar initials from a name and draws them centred in a filled circle. initials_for_name
 * walks the UTF-8 name word by word and keeps the first letter or digit of each word, upper-cased
 * for ASCII and Latin-1 letters. draw_at picks a dark or white label from the fill's luminance.
 */
#include "varo_ui/avatar.hpp"

#include <vector>

#include "utf8.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"

namespace varo_ui {

namespace {

bool is_space(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r';
}

// ASCII letters and digits, and non-ASCII characters outside the punctuation and symbol blocks.
bool is_letter_or_digit(char32_t c) {
  if (c < 0x80) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  }
  return c >= 0xC0 && c != 0xD7 && c != 0xF7 && !(c >= 0x2000 && c <= 0x2BFF);
}

char32_t upper(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;  // Latin-1 letters
  return c;
}

}  // namespace

std::string Avatar::initials_for_name(std::string_view name) {
  // The first letter or digit of every blank-separated word.
  std::vector<char32_t> firsts;
  bool in_word = false;
  // Set once a word has given its character, so "(ann" still yields A and later letters are
  // skipped.
  bool taken = false;
  for (std::size_t pos = 0; pos < name.size(); pos = utf8::next(name, pos)) {
    const char32_t c = utf8::decode(name, pos);
    if (is_space(c)) {
      in_word = false;
      continue;
    }
    if (!in_word) {
      in_word = true;
      taken = false;
    }
    if (!taken && is_letter_or_digit(c)) {
      firsts.push_back(upper(c));
      taken = true;
    }
  }
  std::string out;
  // Only the first and last words count: "ada king lovelace" gives "AL", one word gives one
  // letter, and a name with no letters or digits gives "?".
  if (firsts.empty()) return "?";
  utf8::append(out, firsts.front());
  if (firsts.size() > 1) utf8::append(out, firsts.back());
  return out;
}

void Avatar::draw_at(Scene& scene, TextRenderer& text, Point top_left, double size,
                     std::string_view initials, const Color& fill) {
  const double radius = size / 2;
  const Point centre{top_left.x + radius, top_left.y + radius};
  scene.fill_circle(centre, radius, fill);
  if (initials.empty()) return;
  const Color label = relative_luminance(fill) > 0.45 ? Color::hex(0x15171C) : Color::white();
  // The label is 40% of the diameter: a 32-pixel avatar uses 12.8.
  const double font = size * 0.4;
  const double w = text.measure_weighted(initials, font, kWeightSemibold);
  const double h = text.line_height(font, kWeightSemibold);
  // Half the width and half the line height are subtracted to centre the text's line box on the
  // circle's centre.
  text.draw_text_weighted(scene, initials, font, label, {centre.x - w / 2, centre.y - h / 2},
                          std::nullopt, kWeightSemibold);
}

}  // namespace varo_ui
