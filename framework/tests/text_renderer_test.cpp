/*
 * Exercises TextRenderer's measuring, eliding, wrapping, caret and cache behaviour through its
 * public calls. Each test builds its own renderer, so no layout cache is shared between tests.
 * Widths are checked against bounds and ratios rather than exact pixel values, so a failure points
 * at a wrong face or rule rather than at small font differences. Several tests tie two calls
 * together, such as the last caret stop matching measure, or elided text measured back with
 * measure_weighted.
 */
#include <gtest/gtest.h>

#include "varo_ui/text_renderer.hpp"

namespace varo_ui {
namespace {

TEST(TextRenderer, WidthsGrowWithTextSizeAndWeight) {
  TextRenderer text;
  const double regular = text.measure("Changes", 13);
  EXPECT_GT(regular, 30);
  EXPECT_LT(regular, 80);
  EXPECT_DOUBLE_EQ(text.measure("", 13), 0);
  // Doubling the size from 13 to 26 should nearly double the width; 1.9 rather than 2 allows for
  // widths that do not scale exactly linearly.
  EXPECT_GT(text.measure("Changes", 26), regular * 1.9);
  EXPECT_GT(text.measure_weighted("Changes", 13, kWeightStrongest), regular);
  // At regular weight the weighted and plain calls must agree exactly, not just approximately.
  EXPECT_DOUBLE_EQ(text.measure_weighted("Changes", 13, kWeightRegular), regular);
}

TEST(TextRenderer, CodeFaceIsMonospacedWithoutLigatures) {
  TextRenderer text;
  // The width of one narrow glyph in the styled face is the cell unit for the rest of this test.
  const double one = text.measure_styled("i", 12.5);
  EXPECT_NEAR(text.measure_styled("iiii", 12.5), 4 * one, 0.01);
  // A wide glyph taking the same cell as a narrow one shows the face is monospaced.
  EXPECT_NEAR(text.measure_styled("WWWW", 12.5), 4 * one, 0.01);
  // With ligatures "==" and "->" would still be two cells wide but drawn as one glyph; the
  // widths below catch a proportional fallback face instead.
  EXPECT_NEAR(text.measure_styled("a == b -> c", 12.5), 11 * one, 0.01);
}

TEST(TextRenderer, LineHeightFitsTheSize) {
  TextRenderer text;
  const double h = text.line_height(13);
  EXPECT_GT(h, 13);
  EXPECT_LT(h, 22);
  EXPECT_GT(text.line_height_styled(12.5), 12.5);
}

TEST(TextRenderer, ElidesToWidth) {
  TextRenderer text;
  const std::string summary = "Refactor the snapshot loader so that diffs are computed lazily";
  // Weight 1 is used for every measure and elide below, so the widths compare like for like.
  const double full = text.measure_weighted(summary, 13, 1);

  // A budget one unit wider than the full text leaves the text untouched.
  EXPECT_EQ(text.elide_to_width_weighted(summary, 13, 1, full + 1), summary);

  const std::string elided = text.elide_to_width_weighted(summary, 13, 1, 150);
  ASSERT_GE(elided.size(), 3u);
  // The ellipsis is three bytes in UTF-8, hence the size check above and the offsets of 3
  // throughout.
  EXPECT_EQ(elided.substr(elided.size() - 3), "\u2026");
  EXPECT_LE(text.measure_weighted(elided, 13, 1), 150);
  EXPECT_EQ(summary.rfind(elided.substr(0, elided.size() - 3), 0), 0u);  // a prefix
  EXPECT_NE(elided[elided.size() - 4], ' ');                             // no blank before "…"

  // One more character would not have fitted.
  const std::string prefix = elided.substr(0, elided.size() - 3);
  // Extends the kept prefix by one byte; the loop below keeps extending past spaces, because the
  // elider never leaves a blank before the ellipsis, so such a candidate would prove nothing.
  std::string longer = summary.substr(0, prefix.size() + 1);
  while (!longer.empty() && longer.back() == ' ') longer = summary.substr(0, longer.size() + 1);
  EXPECT_GT(text.measure_weighted(longer + "\u2026", 13, 1), 150);

  // Even at a width too small for any character, the ellipsis alone comes back rather than an
  // empty string.
  EXPECT_EQ(text.elide_to_width_weighted(summary, 13, 1, 1), "\u2026");
}

TEST(TextRenderer, ElidesWholeCharactersOnly) {
  TextRenderer text;
  const std::string s = "äöüäöüäöüäöüäöüäöüäöü";
  // At width 40 the cut lands inside the run; if it split a two-byte character, the kept prefix
  // would have an odd length.
  const std::string elided = text.elide_to_width_weighted(s, 13, 0, 40);
  EXPECT_EQ((elided.size() - 3) % 2, 0u);  // each umlaut is two bytes
}

TEST(TextRenderer, WrappedTextGrowsDownwards) {
  TextRenderer text;
  const std::string prose = "Open a git repository to view its changes, history and branches.";
  const double one_line = text.measure_wrapped(prose, 13, 0, 2000);
  const double narrow = text.measure_wrapped(prose, 13, 0, 120);
  // At 2000 wide the sentence fits on one line, so its height is one line height.
  EXPECT_NEAR(one_line, text.line_height(13), 0.5);
  // At 120 wide the same sentence must wrap onto more than three lines.
  EXPECT_GT(narrow, 3 * one_line);
  EXPECT_DOUBLE_EQ(text.measure_wrapped("", 13, 0, 100), 0);
}

TEST(TextRenderer, CaretStopsCoverEveryCharacter) {
  TextRenderer text;
  const auto stops = text.caret_stops("aé b", 13, 0);
  // Four characters give five stops, one before each and one at the end; offsets are byte offsets,
  // so the two-byte character shifts every later stop by one.
  ASSERT_EQ(stops.size(), 5u);
  EXPECT_EQ(stops[0], (std::pair<std::size_t, double>{0, 0.0}));
  EXPECT_EQ(stops[1].first, 1u);
  EXPECT_EQ(stops[2].first, 3u);  // after the two-byte é
  EXPECT_EQ(stops[4].first, 5u);
  for (std::size_t i = 1; i < stops.size(); ++i) EXPECT_GT(stops[i].second, stops[i - 1].second);
  // The final stop sits at the full measured width of the string.
  EXPECT_NEAR(stops.back().second, text.measure("aé b", 13), 0.01);
}

TEST(TextRenderer, SurvivesInvalidUtf8) {
  TextRenderer text;
  // The invalid bytes still take up width rather than vanishing.
  EXPECT_GT(text.measure("ab\xff\xfe", 13), text.measure("ab", 13));
  // Two characters, one of them an invalid byte, give three stops.
  EXPECT_EQ(text.caret_stops("a\xff", 13, 0).size(), 3u);
}

TEST(TextRenderer, DirectionalControlsAreDrawnAsVisibleMarkers) {
  TextRenderer text;
  const std::pair<const char*, const char*> cases[] = {
      {"bidi\u202Etxt.exe", "bidi<U+202E>txt.exe"},
      {"Mallory \u202Egnp.exe\u202C", "Mallory <U+202E>gnp.exe<U+202C>"},
      {"a\u2066b\u2069", "a<U+2066>b<U+2069>"},
  };
  for (const auto& [raw, shown] : cases) {
    SCOPED_TRACE(shown);
    // A control character is measured as its visible marker text, so each raw string must be
    // exactly as wide as its escaped form.
    EXPECT_DOUBLE_EQ(text.measure(raw, 13), text.measure(shown, 13));
  }
  // Carets step over a control as one character, and no stop goes backwards.
  const auto stops = text.caret_stops("a\u202Eb", 13, 0);
  ASSERT_EQ(stops.size(), 4u);
  // The control is three bytes in UTF-8, so the stop after it falls at byte 4.
  EXPECT_EQ(stops[2].first, 4u);
  for (std::size_t i = 1; i < stops.size(); ++i) EXPECT_GT(stops[i].second, stops[i - 1].second);
  // Right-to-left text without a control is left to Pango's own ordering.
  EXPECT_LT(text.measure("\u05E9\u05DC\u05D5\u05DD", 13), text.measure("<U+05E9>", 13));
}

TEST(TextRenderer, CacheDropsLayoutsUnusedForTwoFrames) {
  TextRenderer text;
  text.begin_frame();
  text.measure("kept", 13);
  text.measure("dropped", 13);
  // Counts every layout measured in this frame, along with whatever the renderer already held.
  const std::size_t both = text.cached_layouts();
  text.begin_frame();
  text.measure("kept", 13);
  text.begin_frame();
  text.measure("kept", 13);
  text.begin_frame();
  // "dropped" was last measured three begin_frame calls back and went unused for the two frames
  // since, so it is evicted; "kept" was used in the frame just before and stays.
  EXPECT_EQ(text.cached_layouts(), both - 1);
}

}  // namespace
}  // namespace varo_ui
