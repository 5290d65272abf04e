/*
 * Renders small frames off-screen and checks single pixels. render wraps a drawing function in a
 * LambdaRoot, gives it to FrameHarness with a fresh state and the dark theme, and returns the
 * image at the given logical size and scale. expect_color compares a pixel with a color channel by
 * channel after converting both to 0–255. As the first test shows, a Rect here is {left, top,
 * right, bottom}, with the right and bottom edges excluded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lambda_root.hpp"
#include "varo_ui/frame_harness.hpp"

namespace varo_ui {
namespace {

using testing::LambdaRoot;

// The image is in device pixels, so a scale of 2 doubles its width and height while the drawing
// keeps working in logical units.
Image render(LambdaRoot::DrawFn draw, int w = 200, int h = 120, double scale = 1.0) {
  auto harness = FrameHarness::new_with_theme(
      state::State::create(), std::make_unique<LambdaRoot>(std::move(draw)), w, h, Theme::dark());
  harness.set_scale(scale);
  return harness.render();
}

// Compares 8-bit channels with a small tolerance for anti-aliasing and rounding.
void expect_color(const Image& image, int x, int y, Color want, int tolerance = 2) {
  const Color got = image.pixel(x, y);
  // Channels are doubles in 0..1, so 0.5 maps to 128; the default tolerance of 2 therefore allows
  // roughly ±0.008 per channel.
  auto byte = [](double v) { return static_cast<int>(v * 255 + 0.5); };
  EXPECT_NEAR(byte(got.r), byte(want.r), tolerance) << "red at " << x << "," << y;
  EXPECT_NEAR(byte(got.g), byte(want.g), tolerance) << "green at " << x << "," << y;
  EXPECT_NEAR(byte(got.b), byte(want.b), tolerance) << "blue at " << x << "," << y;
  EXPECT_NEAR(byte(got.a), byte(want.a), tolerance) << "alpha at " << x << "," << y;
}

const Color kRed = Color::hex(0xFF0000);
const Color kBlue = Color::hex(0x0000FF);
const Color kWhite = Color::white();

// For {10, 20, 30, 40} the fill covers x 10–29 and y 20–39, so the pixels at x 30 and y 40 stay
// white.
TEST(Scene, FillsRectanglesWithHalfOpenEdges) {
  Image img = render([](Scene& s, TextRenderer&, const Theme&, const Rect&) {
    s.fill_rect({0, 0, 200, 120}, kWhite);
    s.fill_rect({10, 20, 30, 40}, kRed);
  });
  expect_color(img, 10, 20, kRed);
  expect_color(img, 29, 39, kRed);
  expect_color(img, 30, 39, kWhite);
  expect_color(img, 29, 40, kWhite);
  expect_color(img, 9, 20, kWhite);
}

// With radius 12 the extreme corner pixels fall outside the arc, while points on the straight
// edges away from the corners are fully covered.
TEST(Scene, RoundedRectangleLeavesCornersOpen) {
  Image img = render([](Scene& s, TextRenderer&, const Theme&, const Rect&) {
    s.fill_rect({0, 0, 200, 120}, kWhite);
    s.fill_rounded_rect({10, 10, 110, 60}, 12, kBlue);
  });
  expect_color(img, 10, 10, kWhite);   // corner cut away
  expect_color(img, 109, 59, kWhite);  // opposite corner too
  expect_color(img, 60, 10, kBlue);    // straight top edge
  expect_color(img, 10, 35, kBlue);    // straight left edge
  expect_color(img, 60, 35, kBlue);
}

// Tolerance 0: a line one logical unit thick must cover exactly `scale` device rows (hline at y
// 50) or columns (vline at x 150), with pure white right beside it, so there is no anti-aliased
// spill into neighbouring pixels.
TEST(Scene, OnePixelLinesAreCrispAtEveryScale) {
  for (double scale : {1.0, 2.0}) {
    Image img = render(
        [](Scene& s, TextRenderer&, const Theme&, const Rect&) {
          s.fill_rect({0, 0, 200, 120}, kWhite);
          s.hline(10, 100, 50, kRed);
          s.vline(150, 10, 100, kBlue);
        },
        200, 120, scale);
    // The scale is only 1 or 2 here, so the cast is exact.
    const int k = static_cast<int>(scale);
    for (int d = 0; d < k; ++d) {
      expect_color(img, 50 * k, 50 * k + d, kRed, 0);
      expect_color(img, 150 * k + d, 50 * k, kBlue, 0);
    }
    expect_color(img, 50 * k, 50 * k - 1, kWhite, 0);
    expect_color(img, 50 * k, 51 * k, kWhite, 0);
    expect_color(img, 150 * k - 1, 50 * k, kWhite, 0);
    expect_color(img, 151 * k, 50 * k, kWhite, 0);
  }
}

TEST(Scene, CirclesCurvesAndAlpha) {
  Image img = render([](Scene& s, TextRenderer&, const Theme&, const Rect&) {
    s.fill_rect({0, 0, 200, 120}, kWhite);
    // Radius 10 around (40, 40): y 32 is inside the circle, while y 28 and x 52 are outside.
    s.fill_circle({40, 40}, 10, kRed);
    s.stroke_cubic({100, 10}, {100, 60}, {160, 60}, {160, 110}, 4, kBlue);
    // Black at alpha 128 over white leaves 1 − 128/255 ≈ 0.498, about 0x7F in each channel.
    s.fill_rect({0, 100, 40, 120}, Color::black().with_alpha8(128));
  });
  expect_color(img, 40, 40, kRed);
  expect_color(img, 40, 32, kRed);
  expect_color(img, 40, 28, kWhite);  // outside the radius
  expect_color(img, 52, 40, kWhite);
  // The tolerances are wide because the 4-unit stroke is anti-aliased at these points.
  expect_color(img, 130, 60, kBlue, 40);  // the curve's midpoint, by symmetry
  expect_color(img, 100, 10, kBlue, 60);  // round cap covers the end point
  expect_color(img, 20, 110, Color::hex(0x7F7F7F), 2);
}

TEST(Scene, ClipLayersNestAndPop) {
  Image img = render([](Scene& s, TextRenderer&, const Theme&, const Rect&) {
    s.fill_rect({0, 0, 200, 120}, kWhite);
    // Clips intersect: inside {0, 0, 100, 120}, the second clip {50, 0, 150, 60} leaves x 50–99
    // and y 0–59, and each pop restores the clip that was active before it.
    s.push_clip({0, 0, 100, 120});
    s.push_clip({50, 0, 150, 60});
    s.fill_rect({0, 0, 200, 120}, kRed);  // only x 50…100, y 0…60
    s.pop_clip();
    s.fill_rect({0, 100, 200, 120}, kBlue);  // only x < 100
    s.pop_clip();
    s.fill_rect({190, 0, 200, 10}, kBlue);  // unclipped again
    s.push_clip({0, 0, 1, 1});              // left open: undone when the frame ends
  });
  expect_color(img, 75, 30, kRed);
  expect_color(img, 25, 30, kWhite);
  expect_color(img, 120, 30, kWhite);
  expect_color(img, 75, 80, kWhite);
  expect_color(img, 50, 110, kBlue);
  expect_color(img, 150, 110, kWhite);
  expect_color(img, 195, 5, kBlue);
}

TEST(Scene, ScaleMapsLogicalToDevicePixels) {
  Image img = render(
      [](Scene& s, TextRenderer&, const Theme&, const Rect& window) {
        // The root sees the logical window 100×60 while the image is 200×120, so logical {10, 10,
        // 20, 20} covers device pixels 20–39.
        EXPECT_EQ(window, (Rect{0, 0, 100, 60}));
        s.fill_rect({0, 0, 100, 60}, kWhite);
        s.fill_rect({10, 10, 20, 20}, kRed);
      },
      100, 60, 2.0);
  EXPECT_EQ(img.width(), 200);
  EXPECT_EQ(img.height(), 120);
  expect_color(img, 20, 20, kRed);
  expect_color(img, 39, 39, kRed);
  expect_color(img, 40, 40, kWhite);
}

TEST(FrameHarness, WritesAPngOfTheFrame) {
  const auto path = std::filesystem::temp_directory_path() / "varo_harness_test.png";
  std::filesystem::remove(path);
  auto harness = FrameHarness::new_with_theme(
      state::State::create(),
      std::make_unique<LambdaRoot>(
          [](Scene& s, TextRenderer& t, const Theme& theme, const Rect& w) {
            s.fill_rect(w, theme.panel_surface);
            t.draw_text(s, "Hello", 14, theme.primary_text, {10, 10});
          }),
      680, 860, Theme::light());
  // Bytes 1–3 of a PNG signature spell "PNG", so a written file is recognised without decoding it.
  ASSERT_TRUE(harness.render_png(path).has_value());
  std::ifstream in(path, std::ios::binary);
  char magic[8] = {};
  in.read(magic, 8);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  std::filesystem::remove(path);

  // A folder that does not exist makes render_png return an error instead of a value.
  EXPECT_FALSE(harness.render_png("/nonexistent-dir/x.png").has_value());
}

TEST(FrameHarness, TextIsDrawnWhereItIsPlaced) {
  Image img = render([](Scene& s, TextRenderer& t, const Theme&, const Rect&) {
    s.fill_rect({0, 0, 200, 120}, kWhite);
    // Text placed at {100, 50} must extend only right of and below that point; more than 100 dark
    // pixels there show that the glyphs were actually drawn.
    t.draw_text_weighted(s, "MMMM", 20, Color::black(), {100, 50}, std::nullopt, kWeightStrongest);
  });
  int dark_left = 0;
  int dark_right = 0;
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 200; ++x) {
      // A red channel under 0.5 counts as dark, and each dark pixel is counted by whether it lies
      // in the region right of x 100 and below y 50.
      if (img.pixel(x, y).r < 0.5) (x < 100 || y < 50 ? dark_left : dark_right)++;
    }
  }
  EXPECT_EQ(dark_left, 0);
  EXPECT_GT(dark_right, 100);
}

}  // namespace
}  // namespace varo_ui
