#pragma once

#include <cairo.h>

#include <optional>

#include "varo_ui/color.hpp"
#include "varo_ui/geometry.hpp"

namespace varo_ui {

// The 2-D scene one frame is drawn into. Coordinates are logical pixels; the scene maps them to
// device pixels with the window's scale factor, so callers never see device pixels.
//
// Drawing goes straight to Cairo (no retained list): the window and the off-screen harness both
// hand the scene a Cairo context, so both paths draw with exactly the same code.
class Scene {
 public:
  // `cr` stays owned by the caller and must outlive the scene. The scene applies `scale` and
  // restores the context's state when it is destroyed.
  Scene(cairo_t* cr, double scale);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  void fill_rect(const Rect& r, const Color& color);
  void fill_rounded_rect(const Rect& r, double radius, const Color& color);
  // Outline drawn inside the rectangle, so a 1-px outline stays within its bounds.
  void stroke_rounded_rect(const Rect& r, double radius, const Color& color, double width = 1.0);

  // 1-px lines covering [y, y + 1) and [x, x + 1), snapped to whole device pixels so they stay
  // crisp at any scale.
  void hline(double x0, double x1, double y, const Color& color);
  void vline(double x, double y0, double y1, const Color& color);

  // Strokes with round caps and joins.
  void stroke_line(Point from, Point to, double width, const Color& color);
  void stroke_cubic(Point from, Point control1, Point control2, Point to, double width,
                    const Color& color);

  void fill_circle(Point centre, double radius, const Color& color);

  // Clip layers nest; each push must be matched by a pop. Unmatched pushes are undone when the
  // scene ends.
  void push_clip(const Rect& r);
  void pop_clip();
  int clip_depth() const { return clip_depth_; }

  double scale() const { return scale_; }

  // Where a focused text field wants the input method's candidate window, in logical pixels;
  // the window passes it on to the platform after the frame.
  void set_text_input_area(const Rect& caret) { text_input_area_ = caret; }
  const std::optional<Rect>& text_input_area() const { return text_input_area_; }

  // For the text renderer, which draws Pango layouts into the same context.
  cairo_t* cairo() const { return cr_; }

 private:
  void set_color(const Color& color);
  void rounded_path(const Rect& r, double radius);

  cairo_t* cr_;
  double scale_;
  int clip_depth_ = 0;
  std::optional<Rect> text_input_area_;
};

}  // namespace varo_ui
