#pragma once

#include <optional>

#include "varo_ui/event.hpp"
#include "varo_ui/geometry.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/theme.hpp"

namespace git_client {

// The thin bar drawn at a scrolled area's right edge, and the wider strip a press finds it in.
inline constexpr double SCROLLBAR_WIDTH = 6;
inline constexpr double SCROLLBAR_GRAB_WIDTH = 14;
// A wheel notch scrolls this many lines.
inline constexpr double WHEEL_LINES_PER_NOTCH = 3;

// One scrollable viewport as a frame drew it: where it is, how tall its content is and the offset
// it was drawn at. Every list and pane of the window scrolls through this one set of rules:
// offsets stop at the content, page keys, the scrollbar and keeping a row in view.
struct ScrollArea {
  varo_ui::Rect viewport;
  double content_height = 0;
  double offset = 0;

  // The highest offset: the content's end at the viewport's bottom; never negative.
  double limit() const;
  double clamped(double wanted) const;
  // The offset after PageUp, PageDown, Home or End; nothing for other keys.
  std::optional<double> after_key(varo_ui::Key key) const;
  // The nearest offset that shows the content span [top, bottom) whole (its top when it is taller
  // than the viewport).
  double revealing(double top, double bottom) const;
  // The bar's track and thumb; nothing when the content fits.
  std::optional<varo_ui::Rect> thumb() const;
  varo_ui::Rect grab_strip() const;
  // The offset after the thumb, grabbed at offset `grabbed_at`, moved `pointer_dy` pixels.
  double dragged(double grabbed_at, double pointer_dy) const;
  // The offset a press at `y` on the track (off the thumb) pages to.
  double paged_towards(double y) const;
};

// The thin scrollbar of `area`; `active` while hovered or dragged.
void draw_scrollbar(varo_ui::Scene& scene, const varo_ui::Theme& theme, const ScrollArea& area,
                    bool active);

// How far a wheel event scrolls in pixels: three lines of `line_height` a notch; pixel
// deltas (touchpads) as given.
double wheel_distance(const varo_ui::WheelScrolled& wheel, double line_height);

// One step of smooth scrolling from `shown` towards `target`: a fixed share of what is left,
// landing exactly once within half a pixel.
double smooth_step(double shown, double target);

}  // namespace git_client
