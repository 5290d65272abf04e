#pragma once

#include <string>
#include <string_view>

#include "varo_ui/color.hpp"
#include "varo_ui/geometry.hpp"

namespace varo_ui {

class Scene;
class TextRenderer;

// A person's round badge: a filled circle with their initials.
struct Avatar {
  // Up to two upper-case letters: the first letters of the first and the last word of the name
  // ("Ada Lovelace" → "AL", "ada" → "A"); "?" when the name has no letter or digit.
  static std::string initials_for_name(std::string_view name);

  // A circle of diameter `size` whose bounding box starts at `top_left`, with the initials
  // centred in white (or near-black on a light fill).
  static void draw_at(Scene& scene, TextRenderer& text, Point top_left, double size,
                      std::string_view initials, const Color& fill);
};

}  // namespace varo_ui
