/*
 * Implements the off-screen Canvas that panel tests draw into. draw clears a Cairo image surface
 * to opaque black, then passes a Scene and the Canvas's own TextRenderer to the callback. It
 * flushes the surface afterwards so at and count_near read finished pixels. Logical coordinates
 * are multiplied by scale to reach device pixels.
 */
#include "view_test_support.hpp"

#include <cmath>

namespace git_client::testing {

// The image is sized in device pixels, rounded: 700 by 800 at scale 1.5 gives 1050 by 1200.
Canvas::Canvas(int width, int height, double scale)
    : image_(static_cast<int>(std::lround(width * scale)),
             static_cast<int>(std::lround(height * scale))),
      scale_(scale),
      text_(std::make_unique<varo_ui::TextRenderer>()) {}

Canvas::~Canvas() = default;

void Canvas::draw(const std::function<void(varo_ui::Scene&, varo_ui::TextRenderer&)>& fn) {
  text_->begin_frame();
  cairo_t* cr = cairo_create(image_.surface());
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_paint(cr);
  {
    // The Scene is scoped so it ends before cairo_destroy releases the context it was built on.
    varo_ui::Scene scene(cr, scale_);
    fn(scene, *text_);
  }
  cairo_destroy(cr);
  cairo_surface_flush(image_.surface());
}

varo_ui::Color Canvas::at(double x, double y) const {
  return image_.pixel(static_cast<int>(std::floor(x * scale_)),
                      static_cast<int>(std::floor(y * scale_)));
}

int Canvas::count_near(const varo_ui::Rect& area, const varo_ui::Color& colour,
                       double tolerance) const {
  int count = 0;
  const int x0 = static_cast<int>(std::floor(area.x0 * scale_));
  // Starts are rounded down and ends up, so device pixels only partly inside the rectangle are
  // counted too.
  const int x1 = static_cast<int>(std::ceil(area.x1 * scale_));
  const int y0 = static_cast<int>(std::floor(area.y0 * scale_));
  const int y1 = static_cast<int>(std::ceil(area.y1 * scale_));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (near(image_.pixel(x, y), colour, tolerance)) ++count;
    }
  }
  return count;
}

bool near(const varo_ui::Color& a, const varo_ui::Color& b, double tolerance) {
  // Only red, green and blue are compared; alpha is ignored.
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

varo_ui::Color over(const varo_ui::Color& top, const varo_ui::Color& bottom) {
  return varo_ui::composite_over(top, bottom);
}

}  // namespace git_client::testing
