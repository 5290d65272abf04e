/*
 * Draws onto a cairo context in logical units. The constructor saves the context and scales it,
 * and the destructor pops every clip still pushed and restores it, so a Scene leaves the context
 * as it found it. Each shape sets its own source colour. Clips nest through cairo save and
 * restore, counted in clip_depth_, so pops beyond the pushes are ignored.
 */
#include "varo_ui/scene.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varo_ui {

// A non-positive scale is treated as 1.
Scene::Scene(cairo_t* cr, double scale) : cr_(cr), scale_(scale > 0 ? scale : 1.0) {
  cairo_save(cr_);
  cairo_scale(cr_, scale_, scale_);
}

Scene::~Scene() {
  while (clip_depth_ > 0) pop_clip();
  // Remaining clips have been popped first, so this restore matches the constructor's save.
  cairo_restore(cr_);
}

void Scene::set_color(const Color& c) {
  cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
}

void Scene::fill_rect(const Rect& r, const Color& color) {
  if (r.empty()) return;
  set_color(color);
  cairo_rectangle(cr_, r.x0, r.y0, r.width(), r.height());
  cairo_fill(cr_);
}

void Scene::rounded_path(const Rect& r, double radius) {
  // The radius is clamped to half the shorter side: a 20 × 10 rect with radius 8 gets 5, a pill. A
  // radius of zero or less draws a plain rectangle.
  const double rad = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
  if (rad <= 0) {
    cairo_rectangle(cr_, r.x0, r.y0, r.width(), r.height());
    return;
  }
  constexpr double quarter = std::numbers::pi / 2;
  // A new sub-path keeps the first arc from being joined by a line to the current point.
  cairo_new_sub_path(cr_);
  // Corners go top-right, bottom-right, bottom-left, top-left; cairo_arc draws a line from the end
  // of each arc to the start of the next, which makes the straight edges, and close_path adds the
  // last one.
  cairo_arc(cr_, r.x1 - rad, r.y0 + rad, rad, -quarter, 0);
  cairo_arc(cr_, r.x1 - rad, r.y1 - rad, rad, 0, quarter);
  cairo_arc(cr_, r.x0 + rad, r.y1 - rad, rad, quarter, 2 * quarter);
  cairo_arc(cr_, r.x0 + rad, r.y0 + rad, rad, 2 * quarter, 3 * quarter);
  cairo_close_path(cr_);
}

void Scene::fill_rounded_rect(const Rect& r, double radius, const Color& color) {
  if (r.empty()) return;
  set_color(color);
  rounded_path(r, radius);
  cairo_fill(cr_);
}

void Scene::stroke_rounded_rect(const Rect& r, double radius, const Color& color, double width) {
  if (r.empty() || width <= 0) return;
  // A stroke straddles its path, so insetting by half the width keeps it inside r; the radius
  // shrinks by the same amount so the outer edge keeps the requested radius. Width 2 and radius 6
  // stroke a path inset by 1 with radius 5.
  const Rect inner = r.inset(width / 2);
  set_color(color);
  cairo_set_line_width(cr_, width);
  rounded_path(inner, radius - width / 2);
  cairo_stroke(cr_);
}

namespace {

// Rounds a logical coordinate to the nearest whole device pixel.
double snap(double v, double scale) {
  return std::round(v * scale) / scale;
}

}  // namespace

void Scene::hline(double x0, double x1, double y, const Color& color) {
  if (x1 <= x0) return;
  const double top = snap(y, scale_);
  // The top is snapped to a device pixel and the thickness is the scale rounded, at least one
  // device pixel: at scale 2 that is 2 device pixels (1 logical unit), at 1.5 it is 2 device
  // pixels (about 1.33 logical).
  fill_rect({x0, top, x1, top + std::max(1.0, std::round(scale_)) / scale_}, color);
}

void Scene::vline(double x, double y0, double y1, const Color& color) {
  if (y1 <= y0) return;
  const double left = snap(x, scale_);
  fill_rect({left, y0, left + std::max(1.0, std::round(scale_)) / scale_, y1}, color);
}

void Scene::stroke_line(Point from, Point to, double width, const Color& color) {
  set_color(color);
  cairo_set_line_width(cr_, width);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr_, from.x, from.y);
  cairo_line_to(cr_, to.x, to.y);
  cairo_stroke(cr_);
}

void Scene::stroke_cubic(Point from, Point c1, Point c2, Point to, double width,
                         const Color& color) {
  set_color(color);
  cairo_set_line_width(cr_, width);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr_, from.x, from.y);
  cairo_curve_to(cr_, c1.x, c1.y, c2.x, c2.y, to.x, to.y);
  cairo_stroke(cr_);
}

void Scene::fill_circle(Point centre, double radius, const Color& color) {
  if (radius <= 0) return;
  set_color(color);
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, centre.x, centre.y, radius, 0, 2 * std::numbers::pi);
  cairo_fill(cr_);
}

void Scene::push_clip(const Rect& r) {
  cairo_save(cr_);
  // Negative sizes clamp to zero, which clips everything out.
  cairo_rectangle(cr_, r.x0, r.y0, std::max(0.0, r.width()), std::max(0.0, r.height()));
  cairo_clip(cr_);
  ++clip_depth_;
}

void Scene::pop_clip() {
  // Pops beyond the pushes do nothing, so the save and restore pairs stay balanced.
  if (clip_depth_ == 0) return;
  cairo_restore(cr_);
  --clip_depth_;
}

}  // namespace varo_ui
