#pragma once

#include <cstdint>

namespace varo_ui {

// A straight-alpha sRGB colour with components in 0…1.
struct Color {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;

  // From 0xRRGGBB.
  static constexpr Color hex(std::uint32_t rgb) {
    return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, 1.0};
  }
  static constexpr Color rgba8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return {r / 255.0, g / 255.0, b / 255.0, a / 255.0};
  }
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }

  constexpr Color with_alpha(double alpha) const { return {r, g, b, alpha}; }
  // Alpha as the 0…255 numbers the drawing code is written with (for example 28/255 tints).
  constexpr Color with_alpha8(std::uint8_t alpha) const { return {r, g, b, alpha / 255.0}; }

  bool operator==(const Color&) const = default;
};

// Linear interpolation of each component; t = 0 gives a, t = 1 gives b.
Color mix(const Color& a, const Color& b, double t);

// WCAG 2 relative luminance of the opaque colour.
double relative_luminance(const Color& c);

// WCAG 2 contrast ratio (1…21) of two opaque colours.
double contrast_ratio(const Color& a, const Color& b);

// The colour seen when `top` is painted over the opaque `bottom`.
Color composite_over(const Color& top, const Color& bottom);

}  // namespace varo_ui
