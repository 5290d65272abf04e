#pragma once

#include <cairo.h>

#include <functional>
#include <memory>

#include "varo_ui/image.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

namespace git_client::testing {

// An off-screen picture to draw panels into directly, without an application around them.
class Canvas {
 public:
  Canvas(int width, int height, double scale = 1.0);
  ~Canvas();

  // Clears the picture to opaque black and runs one frame of drawing.
  void draw(const std::function<void(varo_ui::Scene&, varo_ui::TextRenderer&)>& fn);

  // The colour at a logical position.
  varo_ui::Color at(double x, double y) const;
  // How many device pixels of a logical rectangle are within `tolerance` of `colour`.
  int count_near(const varo_ui::Rect& area, const varo_ui::Color& colour,
                 double tolerance = 0.04) const;

  varo_ui::TextRenderer& text() { return *text_; }
  const varo_ui::Image& image() const { return image_; }

 private:
  varo_ui::Image image_;
  double scale_;
  std::unique_ptr<varo_ui::TextRenderer> text_;
};

bool near(const varo_ui::Color& a, const varo_ui::Color& b, double tolerance = 0.04);
// The opaque colour of `top` painted over `bottom`.
varo_ui::Color over(const varo_ui::Color& top, const varo_ui::Color& bottom);

}  // namespace git_client::testing
