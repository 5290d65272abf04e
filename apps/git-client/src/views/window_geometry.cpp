/*
 * Computes the main window's layout rectangles as pure functions of the window or content
 * rectangle, keeping no state between calls. Callers classify the window width with width_class
 * and pass that class on to header_height, tab_strip and the header-control functions.
 * pane_geometry takes the rectangle below the header and the pane's animation values, and returns
 * where the pane draws and what remains right of it. branch_creation places the Branches screen's
 * new-branch field and button from the content width alone.
 */
#include "views/window_geometry.hpp"

#include <algorithm>

namespace git_client::window_geometry {

using varo_ui::Rect;

// Both thresholds are inclusive: 760 is Wide, 759 and 420 are Medium, 419 is Narrow.
WidthClass width_class(double width) {
  if (width >= WIDE_MIN) return WidthClass::Wide;
  if (width >= MEDIUM_MIN) return WidthClass::Medium;
  return WidthClass::Narrow;
}

double header_height(WidthClass width_class) {
  switch (width_class) {
    case WidthClass::Wide:
      return 56;
    case WidthClass::Medium:
      return 112;
    case WidthClass::Narrow:
      break;
  }
  return 168;
}

bool pane_is_overlay(double width, Screen screen) {
  return width < WIDE_MIN && screen != Screen::Branches;
}

PaneGeometry pane_geometry(Screen screen, const Rect& content, double reveal, double slide) {
  PaneGeometry g;
  const double x0 = content.x0;
  const double w = content.width();
  if (screen == Screen::Branches) {
    g.content = content;
    return g;
  }
  // Overlay is checked on the content width, not the window width.
  if (pane_is_overlay(w, screen)) {
    g.overlay = true;
    g.content = content;
    // slide moves the fixed-width pane in from the left: at slide 0 its right edge sits at x0
    // (fully hidden), at 0.5 it starts 160 left of x0, at 1 it starts at x0.
    const double left = x0 - (1 - slide) * PANE_WIDTH;
    g.pane = {left, content.y0, left + PANE_WIDTH, content.y1};
    g.drawn = reveal > 0.001;
    // The shade fades with reveal, up to 0.86 when fully revealed.
    g.shade_opacity = 0.86 * reveal;
    return g;
  }
  if (screen == Screen::Changes) {
    // Beside the content on Changes, the pane grows with reveal and pushes the content right; it
    // counts as drawn only once it is wider than half a pixel.
    const double right = x0 + PANE_WIDTH * reveal;
    g.pane = {x0, content.y0, right, content.y1};
    g.drawn = PANE_WIDTH * reveal > 0.5;
    g.content = {right, content.y0, content.x1, content.y1};
    return g;
  }
  // On History the list takes 56% of the width, at least 420 but always leaving PANE_WIDTH for the
  // content: w=1000 gives 560; w=760 gives 425.6.
  const double list = std::min(std::max(0.56 * w, 420.0), w - PANE_WIDTH);
  const double right = x0 + reveal * list;
  g.pane = {x0, content.y0, right, content.y1};
  g.drawn = reveal > 0.001;
  g.content = {right, content.y0, content.x1, content.y1};
  return g;
}

TabStrip tab_strip(const Rect& window, WidthClass width_class,
                   const std::array<double, 3>& tab_widths) {
  constexpr double GAP = 6;
  constexpr double MARGIN = 6;
  double tabs_width = GAP * 2;
  for (double w : tab_widths) tabs_width += w;
  const double strip_width = tabs_width + 2 * MARGIN;
  TabStrip s;
  double strip_x;
  double strip_top;
  if (width_class == WidthClass::Wide) {
    // The strip is placed so its last tab ends 20 left of the diff-layout control at x1-230: the
    // strip ends at last_end + MARGIN, so the tabs, starting MARGIN in, end exactly at last_end.
    const double last_end = window.x1 - 230 - 20;
    strip_x = last_end + MARGIN - strip_width;
    strip_top = window.y0 + 12;
  } else {
    // Narrower windows centre the strip on a second header row at 68.
    strip_x = (window.x0 + window.x1) / 2 - strip_width / 2;
    strip_top = window.y0 + 68;
  }
  s.strip = {strip_x, strip_top, strip_x + strip_width, strip_top + 32};
  double x = strip_x + MARGIN;
  for (std::size_t i = 0; i < 3; ++i) {
    s.tabs[i] = {x, strip_top + 3, x + tab_widths[i], strip_top + 29};
    x += tab_widths[i] + GAP;
  }
  return s;
}

double view_controls_top(const Rect& window, WidthClass width_class) {
  // Narrow windows drop these controls to a row of their own at 124, below the centred tab strip.
  return window.y0 + (width_class == WidthClass::Narrow ? 124 : 12);
}

Rect diff_layout_control(const Rect& window, WidthClass width_class) {
  const double top = view_controls_top(window, width_class);
  return {window.x1 - 230, top, window.x1 - 80, top + 32};
}

Rect syntax_toggle(const Rect& window, WidthClass width_class) {
  const double top = view_controls_top(window, width_class);
  return {window.x1 - 70, top, window.x1 - 6, top + 32};
}

Rect navigation_toggle(const Rect& window) {
  return {window.x0 + 12, window.y0 + 12, window.x0 + 44, window.y0 + 44};
}

BranchCreation branch_creation(const Rect& content) {
  const double top = content.y0 + 14;
  const double x1 = content.x1;
  // Beside the label: the field spans up to 180 wide but never starts within 180 of the content's
  // left edge, the label stops 12 before the field, and no band is added.
  if (content.width() >= BRANCH_ROW_BESIDE_MIN) {
    const Rect field{std::max(x1 - 558, content.x0 + 180), top, x1 - 378, top + 28};
    return {field, {x1 - 370, top, x1 - 300, top + 28}, field.x0 - 12, 0};
  }
  // Otherwise the field and the 70-wide button fill a row 64 below the content top, with a 44-high
  // band reserved for them.
  const double band_top = content.y0 + 56 + 8;
  return {{content.x0 + 16, band_top, x1 - 16 - 78, band_top + 28},
          {x1 - 16 - 70, band_top, x1 - 16, band_top + 28},
          0,
          44};
}

}  // namespace git_client::window_geometry
