/*
 * Colour arithmetic on components from 0 to 1: blending, luminance, contrast ratio and
 * compositing.
 */
#include "varo_ui/color.hpp"

#include <cmath>

namespace varo_ui {

// t = 0 gives a, t = 1 gives b, and t = 0.5 the midpoint.
Color mix(const Color& a, const Color& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

namespace {

double linear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double relative_luminance(const Color& c) {
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast_ratio(const Color& a, const Color& b) {
  const double la = relative_luminance(a);
  const double lb = relative_luminance(b);
  const double hi = la > lb ? la : lb;
  const double lo = la > lb ? lb : la;
  // The 0.05 keeps the ratio finite for black: black on white gives 1.05 / 0.05 = 21.
  return (hi + 0.05) / (lo + 0.05);
}

// Treats bottom as opaque, so the result is always opaque.
Color composite_over(const Color& top, const Color& bottom) {
  const double a = top.a;
  return {top.r * a + bottom.r * (1 - a), top.g * a + bottom.g * (1 - a),
          top.b * a + bottom.b * (1 - a), 1.0};
}

}  // namespace varo_ui
