/*
 * Tests ScrollArea's offset arithmetic on one view 400 high over 1000 of content, which gives a
 * limit of 600. The cases cover clamping, page and Home/End keys, revealing a span, and the
 * scrollbar thumb and its drag. They also cover the wheel_distance and smooth_step helpers and
 * elide_middle. Every case copies the shared AREA through at() and changes only the offset.
 */
#include "views/scroll_area.hpp"

#include <gtest/gtest.h>

#include "view_test_support.hpp"
#include "views/middle_elide.hpp"

namespace git_client {
namespace {

const ScrollArea AREA{{0, 100, 300, 500}, 1000, 0};  // 400 high over 1000 of content

ScrollArea at(double offset) {
  ScrollArea area = AREA;
  area.offset = offset;
  return area;
}

TEST(ScrollArea, OffsetsStopAtTheContent) {
  EXPECT_DOUBLE_EQ(AREA.limit(), 600);
  EXPECT_DOUBLE_EQ(AREA.clamped(-5), 0);
  EXPECT_DOUBLE_EQ(AREA.clamped(900), 600);
  EXPECT_DOUBLE_EQ((ScrollArea{{0, 0, 10, 400}, 100, 0}.limit()), 0);
  EXPECT_FALSE((ScrollArea{{0, 0, 10, 400}, 100, 0}.thumb()));
}

TEST(ScrollArea, PageKeys) {
  struct Case {
    varo_ui::Key key;
    double from;
    double to;
  };
  // PageDown and PageUp move by 360 for this 400-high view and clamp to 0..600. So from 500
  // PageDown lands on 600, and from 100 PageUp lands on 0.
  for (const Case& c :
       {Case{varo_ui::Key::PageDown, 0, 360}, Case{varo_ui::Key::PageDown, 500, 600},
        Case{varo_ui::Key::PageUp, 500, 140}, Case{varo_ui::Key::PageUp, 100, 0},
        Case{varo_ui::Key::Home, 300, 0}, Case{varo_ui::Key::End, 0, 600}}) {
    EXPECT_EQ(at(c.from).after_key(c.key), c.to) << static_cast<int>(c.key) << " " << c.from;
  }
  // A key that does not scroll by pages, such as Down, yields nullopt.
  EXPECT_EQ(AREA.after_key(varo_ui::Key::Down), std::nullopt);
}

TEST(ScrollArea, RevealingMovesAsLittleAsPossible) {
  EXPECT_DOUBLE_EQ(at(200).revealing(250, 300), 200);  // already shown
  EXPECT_DOUBLE_EQ(at(200).revealing(150, 200), 150);  // above: to the top
  // The span 620..680 lies below the shown 200..600, so its bottom is brought to the view's
  // bottom: 680 - 400 = 280.
  EXPECT_DOUBLE_EQ(at(200).revealing(620, 680), 280);  // below: to the bottom
  EXPECT_DOUBLE_EQ(at(0).revealing(980, 1000), 600);
}

TEST(ScrollArea, ThumbSpansTheTrackAndFollowsTheDrag) {
  const auto top = at(0).thumb();
  const auto bottom = at(600).thumb();
  ASSERT_TRUE(top && bottom);
  // The track is 396 high, 2 inside each end of the view, and the thumb takes the shown fraction
  // of it: 396 × 400 / 1000 = 158.4.
  EXPECT_NEAR(top->height(), 396.0 * 400 / 1000, 1e-9);
  EXPECT_DOUBLE_EQ(top->y0, 102);
  EXPECT_DOUBLE_EQ(bottom->y1, 498);
  EXPECT_DOUBLE_EQ(top->width(), SCROLLBAR_WIDTH);
  const double travel = 396 - top->height();
  // Dragging by half the thumb's travel of 237.6 gives half the 600 limit. Drags far past either
  // end clamp to 0 or 600.
  EXPECT_NEAR(AREA.dragged(0, travel / 2), 300, 1e-9);
  EXPECT_DOUBLE_EQ(AREA.dragged(0, 1e6), 600);
  EXPECT_DOUBLE_EQ(AREA.dragged(300, -1e6), 0);
  // paged_towards moves one page toward 450, to 360, rather than jumping to 450.
  EXPECT_DOUBLE_EQ(at(0).paged_towards(450), 360);
}

TEST(ScrollArea, WheelNotchesAreThreeLinesAndSmoothStepsLand) {
  // Each line notch scrolls three lines, so two notches at a line height of 17 give 2 × 3 × 17 =
  // 102. Pixel deltas pass through unchanged.
  EXPECT_DOUBLE_EQ(wheel_distance({{0, 0}, 0, 2, varo_ui::WheelUnit::Lines}, 17), 102);
  EXPECT_DOUBLE_EQ(wheel_distance({{0, 0}, 0, -7, varo_ui::WheelUnit::Pixels}, 17), -7);
  double shown = 0;
  int frames = 0;
  // The 50-frame cap stops the loop if smooth_step never reaches its target. The checks below
  // require it to land exactly on 51 in 3 to 14 frames.
  while (shown != 51 && frames < 50) {
    const double next = smooth_step(shown, 51);
    EXPECT_GT(next, shown);
    shown = next;
    ++frames;
  }
  EXPECT_EQ(shown, 51);
  EXPECT_GT(frames, 2);  // moves over a few frames, not at once
  EXPECT_LT(frames, 15);
}

TEST(MiddleElide, KeepsBothEndsAndFitsTheWidth) {
  testing::Canvas canvas(10, 10);
  auto& text = canvas.text();
  const std::string name = "feature/render-pipeline-with-a-long-name";
  EXPECT_EQ(elide_middle(text, name, 12.5, varo_ui::kWeightRegular, 1000), name);
  for (double width : {160.0, 90.0, 40.0}) {
    const std::string cut = elide_middle(text, name, 12.5, varo_ui::kWeightRegular, width);
    EXPECT_LE(text.measure(cut, 12.5), width) << cut;
    EXPECT_NE(cut.find("\u2026"), std::string::npos);
    EXPECT_EQ(cut.front(), 'f') << cut;
    EXPECT_EQ(cut.back(), 'e') << cut;
  }
  // A width of 2 leaves only the ellipsis.
  EXPECT_EQ(elide_middle(text, name, 12.5, varo_ui::kWeightRegular, 2), "\u2026");
  // Characters are never cut apart.
  const std::string wide = "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
  const std::string cut = elide_middle(text, wide, 12.5, varo_ui::kWeightRegular, 40);
  EXPECT_EQ(cut.size() % 2, 1u);  // whole two-byte letters around the three-byte ellipsis
}

}  // namespace
}  // namespace git_client
