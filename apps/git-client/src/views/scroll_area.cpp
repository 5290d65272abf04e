/*
 * Implements the offset arithmetic of a scrolled viewport, clamping every result into 0 to
 * `limit()`, the content height less the viewport height. `thumb` maps the offset onto a track
 * inset 2 pixels at each end, `dragged` inverts that mapping, and `paged_towards` reuses the page
 * keys. Free helpers turn wheel events into pixels, draw the thumb and ease a shown offset towards
 * its target.
 */
#include "views/scroll_area.hpp"

#include <algorithm>
#include <cmath>

namespace git_client {
namespace {

constexpr double SMALLEST_THUMB = 24;

}  // namespace

double ScrollArea::limit() const {
  // Example: content 1000 in a 400-pixel viewport gives 600; content shorter than the viewport
  // gives 0.
  return std::max(0.0, content_height - viewport.height());
}

double ScrollArea::clamped(double wanted) const {
  return std::clamp(wanted, 0.0, limit());
}

std::optional<double> ScrollArea::after_key(varo_ui::Key key) const {
  // A page keeps one line of the old view for orientation.
  const double page = std::max(viewport.height() - 40, viewport.height() * 0.5);
  switch (key) {
    case varo_ui::Key::PageUp:
      return clamped(offset - page);
    case varo_ui::Key::PageDown:
      return clamped(offset + page);
    case varo_ui::Key::Home:
      return 0.0;
    case varo_ui::Key::End:
      return limit();
    default:
      return std::nullopt;
  }
}

double ScrollArea::revealing(double top, double bottom) const {
  // A span above the view or taller than it aligns its top; one below aligns its bottom. Example:
  // viewport 400, offset 100, span 550 to 580 gives 180.
  if (top < offset || bottom - top > viewport.height()) return clamped(top);
  if (bottom > offset + viewport.height()) return clamped(bottom - viewport.height());
  return clamped(offset);
}

std::optional<varo_ui::Rect> ScrollArea::thumb() const {
  if (limit() <= 0 || viewport.height() <= 0) return std::nullopt;
  const double track = viewport.height() - 4;
  // The thumb's share of the track matches the viewport's share of the content, with a floor of
  // 24. Example: track 396, viewport 400, content 1000 gives 158.4.
  const double length = std::max(track * viewport.height() / content_height, SMALLEST_THUMB);
  const double top = viewport.y0 + 2 + (track - length) * clamped(offset) / limit();
  return varo_ui::Rect{viewport.x1 - SCROLLBAR_WIDTH - 2, top, viewport.x1 - 2, top + length};
}

varo_ui::Rect ScrollArea::grab_strip() const {
  return {viewport.x1 - SCROLLBAR_GRAB_WIDTH, viewport.y0, viewport.x1, viewport.y1};
}

double ScrollArea::dragged(double grabbed_at, double pointer_dy) const {
  const auto bar = thumb();
  if (!bar) return 0;
  // The thumb moves over the track less its own length; pointer pixels scale by `limit / travel`,
  // e.g. 600 / 237.6 offset per pixel.
  const double travel = viewport.height() - 4 - bar->height();
  if (travel <= 0) return clamped(grabbed_at);
  return clamped(grabbed_at + pointer_dy * limit() / travel);
}

double ScrollArea::paged_towards(double y) const {
  const auto bar = thumb();
  if (!bar) return 0;
  // `after_key` always answers PageUp and PageDown, so dereferencing is sound; a press above the
  // thumb pages up and any other pages down.
  return *after_key(y < bar->y0 ? varo_ui::Key::PageUp : varo_ui::Key::PageDown);
}

void draw_scrollbar(varo_ui::Scene& scene, const varo_ui::Theme& theme, const ScrollArea& area,
                    bool active) {
  const auto bar = area.thumb();
  if (!bar) return;
  scene.fill_rounded_rect(*bar, SCROLLBAR_WIDTH / 2,
                          theme.secondary_text.with_alpha(active ? 0.75 : 0.4));
}

double wheel_distance(const varo_ui::WheelScrolled& wheel, double line_height) {
  if (wheel.unit == varo_ui::WheelUnit::Pixels) return wheel.dy;
  // Example: one notch with 20-pixel lines scrolls 3 × 20 = 60 pixels.
  return wheel.dy * WHEEL_LINES_PER_NOTCH * line_height;
}

double smooth_step(double shown, double target) {
  // Example: from 0 towards 100 the steps are 45, then 69.75, and so on until within half a pixel.
  const double next = shown + (target - shown) * 0.45;
  return std::abs(target - next) < 0.5 ? target : next;
}

}  // namespace git_client
