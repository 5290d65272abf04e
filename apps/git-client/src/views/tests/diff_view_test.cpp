/*
 * Tests for the diff view. They cover how build_split_rows pairs lines for the split layout, the
 * hunk controls draw_diff_view returns, and the notices for binary, empty and oversized diffs.
 * They also check row tints, drawing only visible rows, keyword highlighting in both layouts, and
 * diff_scroll_limit. Models are built by hand: lines_model makes a flat list of lines, and
 * three_hunks makes three five-row hunks. draw renders into VIEW and returns the controls. Tests
 * compare the control rectangles with the 18-pixel row geometry and sample canvas pixels for fills
 * and text. As used here, DiffViewInput takes the model, the staged flag, the armed hunk, the
 * hovered hunk, the split flag, the highlighting flag and the scroll offset.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "view_test_support.hpp"
#include "views/diff_view.hpp"
#include "views/panel_drawing.hpp"

namespace git_client {
namespace {

using testing::Canvas;
using varo_ui::Rect;
using K = DiffLineKind;

// Each pair becomes one DiffLine with no line numbers, in hunk 0; the model gets no hunk records.
DiffModel lines_model(const std::vector<std::pair<K, std::string>>& lines) {
  DiffModel model;
  model.path = "f.txt";
  model.language = "text";
  for (const auto& [kind, text] : lines) model.lines.push_back({text, {}, {}, 0, kind});
  return model;
}

using Row = std::pair<std::optional<std::size_t>, std::optional<std::size_t>>;

// Reduces each SplitRow to its left and right line indices so cases compare as plain pairs.
std::vector<Row> rows_of(const DiffModel& model) {
  std::vector<Row> out;
  for (const SplitRow& r : build_split_rows(model)) out.emplace_back(r.left, r.right);
  return out;
}

TEST(SplitRows, PairingTable) {
  constexpr auto none = std::nullopt;
  struct Case {
    const char* name;
    std::vector<std::pair<K, std::string>> lines;
    std::vector<Row> rows;
  };
  // Each expected row pairs the line shown on the left with the line on the right; none leaves
  // that side blank. Removed lines followed directly by added lines pair index by index, and the
  // surplus gets a blank opposite. Headers, context and meta lines fill both sides, and a context
  // line between the two runs stops the pairing. For example, two removed lines then one added
  // give (0,2) and (1,none).
  const std::vector<Case> cases = {
      {"two removed then one added",
       {{K::Removed, "a"}, {K::Removed, "b"}, {K::Added, "c"}},
       {{0, 2}, {1, none}}},
      {"one removed then two added",
       {{K::Removed, "a"}, {K::Added, "b"}, {K::Added, "c"}},
       {{0, 1}, {none, 2}}},
      {"added at the start of a hunk",
       {{K::HunkHeader, "@@ -1,0 +1,1 @@"}, {K::Added, "x"}},
       {{0, 0}, {none, 1}}},
      {"context on both sides",
       {{K::Context, "a"}, {K::Meta, "\\ No newline at end of file"}},
       {{0, 0}, {1, 1}}},
      {"removed, context, added stay apart",
       {{K::Removed, "a"}, {K::Removed, "b"}, {K::Context, "c"}, {K::Added, "d"}},
       {{0, none}, {1, none}, {2, 2}, {none, 3}}},
      {"runs in two places",
       {{K::Removed, "a"}, {K::Added, "b"}, {K::Context, "c"}, {K::Removed, "d"}, {K::Added, "e"}},
       {{0, 1}, {2, 2}, {3, 4}}},
      {"empty model", {}, {}},
  };
  // Streaming the case name makes a failure report which case broke.
  for (const Case& c : cases) EXPECT_EQ(rows_of(lines_model(c.lines)), c.rows) << c.name;
}

// Three hunks of five lines each: header, context, removed, added, context.
DiffModel three_hunks() {
  DiffModel model;
  model.path = "src/lib.rs";
  model.language = "rust";
  for (std::size_t h = 0; h < 3; ++h) {
    const uint32_t base = static_cast<uint32_t>(10 * h + 1);
    model.hunks.push_back({"@@", model.lines.size(), model.lines.size() + 5, base, base, ""});
    model.lines.push_back(
        {"@@ -" + std::to_string(base) + ",3 +" + std::to_string(base) + ",3 @@ fn section()",
         {},
         {},
         h,
         K::HunkHeader});
    model.lines.push_back({"let a = 1;", base, base, h, K::Context});
    // The removed and added lines both carry number base+1, each on its own side, so together they
    // form a one-line change.
    model.lines.push_back({"let b = 2;", base + 1, {}, h, K::Removed});
    model.lines.push_back({"let b = 3;", {}, base + 1, h, K::Added});
    model.lines.push_back({"if a { return; }", base + 2, base + 2, h, K::Context});
  }
  return model;
}

// The view is 800 × 600 pixels with its top-left corner at (100, 50).
const Rect VIEW{100, 50, 900, 650};

// Each call draws the whole canvas again and returns the controls in the order the view produced
// them.
std::vector<HunkControl> draw(Canvas& canvas, const DiffViewInput& input,
                              const varo_ui::Theme& theme = varo_ui::Theme::dark()) {
  std::vector<HunkControl> controls;
  canvas.draw([&](varo_ui::Scene& scene, varo_ui::TextRenderer& text) {
    controls = draw_diff_view(scene, text, theme, VIEW, input);
  });
  return controls;
}

TEST(DiffView, UnstagedHunkButtonsWithOneArmed) {
  Canvas canvas(1000, 700);
  const DiffModel model = three_hunks();
  const auto theme = varo_ui::Theme::dark();
  // Unstaged, with hunk 2 armed, nothing hovered, unified layout, highlighting on and no scroll.
  const auto controls = draw(canvas, {model, false, 2, std::nullopt, false, true, 0});
  // An unstaged file gets two controls per hunk, toggle then discard, so three hunks give six.
  ASSERT_EQ(controls.size(), 6u);
  for (std::size_t h = 0; h < 3; ++h) {
    const HunkControl& toggle = controls[2 * h];
    const HunkControl& discard = controls[2 * h + 1];
    // Each hunk takes five 18-pixel rows, so hunk h's header starts 90h pixels below the top; hunk
    // 2's starts at 230.
    const double row_top = VIEW.y0 + 18.0 * 5 * h;
    EXPECT_EQ(toggle.hunk, h);
    EXPECT_EQ(toggle.kind, HunkControlKind::StageToggle);
    EXPECT_DOUBLE_EQ(toggle.rect.x1, VIEW.x1 - 8);
    // A button is as wide as its label at size 11, medium weight, plus 20 pixels.
    EXPECT_NEAR(toggle.rect.width(),
                canvas.text().measure_weighted("Stage hunk", 11, varo_ui::kWeightMedium) + 20,
                1e-9);
    // Drawn 14 pixels high inside the 18-pixel row; pressed over 24 pixels around its middle.
    // The first hunk's target is cut at the view's top.
    EXPECT_DOUBLE_EQ(toggle.rect.y0, std::max(row_top + 9 - 12, VIEW.y0));
    EXPECT_DOUBLE_EQ(toggle.rect.y1, row_top + 9 + 12);
    if (h > 0) {
      // Only hunks after the first are checked for the full touch height, because the first is
      // clipped.
      EXPECT_DOUBLE_EQ(discard.rect.height(), HUNK_TOUCH_HEIGHT);
    }
    EXPECT_EQ(discard.hunk, h);
    EXPECT_EQ(discard.kind, HunkControlKind::Discard);
    // The discard button ends 8 pixels left of the toggle.
    EXPECT_DOUBLE_EQ(discard.rect.x1, toggle.rect.x0 - 8);
    // Only the armed hunk's discard reads "Discard?" and is filled with the deleted status colour.
    const char* label = h == 2 ? "Discard?" : "Discard";
    EXPECT_NEAR(discard.rect.width(),
                canvas.text().measure_weighted(label, 11, varo_ui::kWeightMedium) + 20, 1e-9);
    // The button's left end shows its fill (the label sits in the middle).
    const varo_ui::Color fill =
        canvas.at(discard.rect.x0 + 4, (discard.rect.y0 + discard.rect.y1) / 2);
    EXPECT_TRUE(testing::near(fill, h == 2 ? theme.status_deleted : panel::raised_surface(theme)))
        << h;
    const varo_ui::Color toggle_fill = canvas.at(toggle.rect.x0 + 4, toggle.rect.y0 + 7);
    EXPECT_TRUE(testing::near(toggle_fill, panel::raised_surface(theme))) << h;
  }
}

// A rename's diff moves only as a whole: its hunks get no buttons.
TEST(DiffView, RenameDiffHasNoHunkButtons) {
  Canvas canvas(1000, 700);
  DiffModel model = three_hunks();
  model.old_path = "src/old.rs";
  // A rename gets no hunk controls whether it is unstaged or staged.
  EXPECT_TRUE(draw(canvas, {model, false, std::nullopt, std::nullopt, false, true, 0}).empty());
  EXPECT_TRUE(draw(canvas, {model, true, std::nullopt, std::nullopt, false, true, 0}).empty());
}

TEST(DiffView, HoveredHunkLightsBothOfItsButtons) {
  Canvas canvas(1000, 700);
  const DiffModel model = three_hunks();
  const auto theme = varo_ui::Theme::light();
  // Hunk 1 is hovered, so its controls are entries 2 and 3. Its toggle takes the accent colour and
  // its discard the deleted colour, while the other hunks keep the raised surface.
  const auto controls = draw(canvas, {model, false, std::nullopt, 1, false, true, 0}, theme);
  ASSERT_EQ(controls.size(), 6u);
  auto fill_of = [&](const HunkControl& c) { return canvas.at(c.rect.x0 + 4, c.rect.y0 + 7); };
  EXPECT_TRUE(testing::near(fill_of(controls[2]), theme.accent));
  EXPECT_TRUE(testing::near(fill_of(controls[3]), theme.status_deleted));
  EXPECT_TRUE(testing::near(fill_of(controls[0]), panel::raised_surface(theme)));
  EXPECT_TRUE(testing::near(fill_of(controls[5]), panel::raised_surface(theme)));
}

TEST(DiffView, StagedFileHasOnlyUnstageButtons) {
  Canvas canvas(1000, 700);
  const DiffModel model = three_hunks();
  // A staged file gets one control per hunk, labelled for unstaging, and no discard.
  const auto controls = draw(canvas, {model, true, 0, std::nullopt, false, true, 0});
  ASSERT_EQ(controls.size(), 3u);
  for (std::size_t h = 0; h < 3; ++h) {
    EXPECT_EQ(controls[h].hunk, h);
    EXPECT_EQ(controls[h].kind, HunkControlKind::StageToggle);
    EXPECT_NEAR(controls[h].rect.width(),
                canvas.text().measure_weighted("Unstage hunk", 11, varo_ui::kWeightMedium) + 20,
                1e-9);
  }
}

TEST(DiffView, HunkHeaderScrolledAwayDrawsNoButtons) {
  Canvas canvas(1000, 700);
  const DiffModel model = three_hunks();
  // Row 0 (first header) ends exactly at the top edge: still drawn; one row further it is gone.
  auto controls = draw(canvas, {model, false, std::nullopt, std::nullopt, false, true, 18});
  ASSERT_EQ(controls.size(), 6u);
  EXPECT_DOUBLE_EQ(controls[0].rect.y0, VIEW.y0);  // its press target cut to the view
  // With 18 pixels of scroll, the first header spans 32 to 50, and its target ends at 50 − 18 + 9
  // + 12 = 53. At 19 pixels the header is off screen and hunk 0's two controls are gone.
  EXPECT_DOUBLE_EQ(controls[0].rect.y1, VIEW.y0 - 18 + 9 + 12);
  controls = draw(canvas, {model, false, std::nullopt, std::nullopt, false, true, 19});
  ASSERT_EQ(controls.size(), 4u);
  EXPECT_EQ(controls[0].hunk, 1u);
}

// The split layout offers every hunk the buttons the unified one does, at the right edge.
TEST(DiffView, SplitLayoutHasTheUnifiedButtons) {
  Canvas canvas(1000, 700);
  const DiffModel model = three_hunks();
  const auto unified = draw(canvas, {model, false, 0, 0, false, true, 0});
  const auto split = draw(canvas, {model, false, 0, 0, true, true, 0});
  ASSERT_EQ(split.size(), 6u);
  ASSERT_EQ(unified.size(), split.size());
  for (std::size_t i = 0; i < split.size(); ++i) {
    EXPECT_EQ(split[i].hunk, unified[i].hunk);
    EXPECT_EQ(split[i].kind, unified[i].kind);
    // Only the left edges are compared: both layouts place each button at the same horizontal
    // position.
    EXPECT_DOUBLE_EQ(split[i].rect.x0, unified[i].rect.x0);
  }
}

// Lines picked in a hunk turn its buttons into line buttons; the other hunks keep theirs.
TEST(DiffView, PickedLinesNameTheirHunksButtons) {
  Canvas canvas(1000, 700);
  const DiffModel model = three_hunks();
  std::size_t changed = model.hunks[1].line_start;
  while (model.lines[changed].kind != K::Added && model.lines[changed].kind != K::Removed) {
    ++changed;
  }
  DiffLinePicker picker;
  picker.follow(model, false);
  // The picker follows the model before the press, and the press must report that a line was
  // picked.
  ASSERT_TRUE(picker.press(model, changed, false, false));
  auto width = [&](const char* label) {
    return canvas.text().measure_weighted(label, 11, varo_ui::kWeightMedium) + 20;
  };
  for (bool split : {false, true}) {
    // Both layouts are checked. Hunk 1's buttons switch to the line labels, while hunks 0 and 2
    // keep their hunk labels.
    DiffViewInput input{model, false, std::nullopt, std::nullopt, split, true, 0, false};
    input.picker = &picker;
    const auto controls = draw(canvas, input);
    ASSERT_EQ(controls.size(), 6u);
    EXPECT_NEAR(controls[0].rect.width(), width("Stage hunk"), 1e-9);
    EXPECT_NEAR(controls[2].rect.width(), width("Stage lines"), 1e-9);
    EXPECT_NEAR(controls[3].rect.width(), width("Discard lines"), 1e-9);
    EXPECT_NEAR(controls[5].rect.width(), width("Discard"), 1e-9);
  }
}

TEST(DiffView, BinaryNoticeComesFirst) {
  Canvas canvas(1000, 700);
  DiffModel model = lines_model({{K::Meta, "Binary files a/x and b/x differ"}});
  model.is_binary = true;
  const auto theme = varo_ui::Theme::dark();
  EXPECT_TRUE(draw(canvas, {model, false, std::nullopt, std::nullopt, false, true, 0}).empty());
  // Nothing but the notice: the Meta row's band would be the sidebar colour.
  EXPECT_EQ(
      canvas.count_near({VIEW.x0, VIEW.y0, VIEW.x1, VIEW.y0 + 18}, theme.sidebar_background, 0.001),
      0);
  // The notice text sits 24 pixels inside the view in the secondary text colour; more than 10
  // matching pixels count as drawn.
  EXPECT_GT(canvas.count_near({VIEW.x0 + 24, VIEW.y0 + 24, VIEW.x0 + 300, VIEW.y0 + 44},
                              theme.secondary_text, 0.08),
            10);
}

TEST(DiffView, TooLargeFileSaysHowLarge) {
  // 16 MiB plus one byte shows as 17 MB and 2^30 bytes as 1024 MB, so the size is rounded up to
  // whole mebibytes.
  EXPECT_EQ(too_large_notice((std::uint64_t{16} << 20) + 1), "file too large to display (17 MB)");
  EXPECT_EQ(too_large_notice(std::uint64_t{1} << 30), "file too large to display (1024 MB)");

  Canvas canvas(1000, 700);
  DiffModel model = lines_model({});
  model.too_large_bytes = std::uint64_t{1} << 30;
  const auto theme = varo_ui::Theme::dark();
  EXPECT_TRUE(draw(canvas, {model, false, std::nullopt, std::nullopt, false, true, 0}).empty());
  EXPECT_GT(canvas.count_near({VIEW.x0 + 24, VIEW.y0 + 24, VIEW.x0 + 300, VIEW.y0 + 44},
                              theme.secondary_text, 0.08),
            10);
}

// A line of megabytes is laid out only as far as a screen could show it, in both layouts and
// with or without highlighting, and still reaches the view's right edge.
TEST(DiffView, LongLinesAreDrawnToTheEdge) {
  std::string line;
  while (line.size() < 10'000'000) line += "value = call(x, 12); ";
  const DiffModel model = lines_model({{K::Added, line}, {K::Meta, line}});
  const auto theme = varo_ui::Theme::dark();
  for (bool split : {false, true}) {
    for (bool syntax : {false, true}) {
      Canvas canvas(1000, 700);
      draw(canvas, {model, false, std::nullopt, std::nullopt, split, syntax, 0});
      // Checks both rows, the added line and the meta line, each in both layouts and with or
      // without highlighting.
      for (double row : {0.0, 18.0}) {
        // A strip 116 pixels wide that ends 4 pixels before the right edge, inside the row's
        // 18-pixel band.
        const Rect right_end{VIEW.x1 - 120, VIEW.y0 + row + 2, VIEW.x1 - 4, VIEW.y0 + row + 16};
        int ink = 0;
        for (const auto& colour :
             {theme.primary_text, theme.secondary_text, theme.punctuation, theme.status_modified}) {
          ink += canvas.count_near(right_end, colour, 0.15);
        }
        EXPECT_GT(ink, 10) << split << syntax << row;
      }
    }
  }
}

TEST(DiffView, EmptyModelSaysSo) {
  Canvas canvas(1000, 700);
  const DiffModel model = lines_model({});
  const auto theme = varo_ui::Theme::dark();
  EXPECT_TRUE(draw(canvas, {model, false, std::nullopt, std::nullopt, false, true, 0}).empty());
  EXPECT_GT(canvas.count_near({VIEW.x0 + 24, VIEW.y0 + 24, VIEW.x0 + 300, VIEW.y0 + 44},
                              theme.secondary_text, 0.08),
            10);
}

TEST(DiffView, RowTintsFollowLineKinds) {
  Canvas canvas(1000, 700);
  const DiffModel model = three_hunks();
  const auto theme = varo_ui::Theme::dark();
  draw(canvas, {model, false, std::nullopt, std::nullopt, false, false, 0});
  const double x = VIEW.x0 + 500;  // right of every text, left of the hunk buttons
  // The header row shows the sidebar colour, the context row the panel surface, and the removed
  // and added rows their status colours at alpha 28 over the panel surface.
  EXPECT_TRUE(testing::near(canvas.at(x, VIEW.y0 + 9), theme.sidebar_background));
  EXPECT_TRUE(testing::near(canvas.at(x, VIEW.y0 + 18 + 9), theme.panel_surface));
  EXPECT_TRUE(testing::near(
      canvas.at(x, VIEW.y0 + 36 + 9),
      testing::over(theme.status_deleted.with_alpha8(28), theme.panel_surface), 0.01));
  EXPECT_TRUE(testing::near(canvas.at(x, VIEW.y0 + 54 + 9),
                            testing::over(theme.status_added.with_alpha8(28), theme.panel_surface),
                            0.01));
}

TEST(DiffView, OnlyVisibleRowsAreDrawn) {
  DiffModel model;
  model.language = "text";
  // One hunk of 5,001 lines, scrolled so that row 2,500 is at the top. The 600-pixel view shows
  // about 34 rows, so the cached layouts must stay between 30 and 200.
  model.hunks.push_back({"@@", 0, 5001, 1, 1, ""});
  model.lines.push_back({"@@ -1,5000 +1,5000 @@", {}, {}, 0, K::HunkHeader});
  for (uint32_t i = 1; i <= 5000; ++i) {
    model.lines.push_back({"line number " + std::to_string(i), i, i, 0, K::Context});
  }
  for (bool split : {false, true}) {
    Canvas canvas(1000, 700);
    draw(canvas, {model, false, std::nullopt, std::nullopt, split, false, 18.0 * 2500});
    // Every visible row shapes a few texts (two numbers, the line); 5,000 rows would shape
    // thousands.
    EXPECT_LT(canvas.text().cached_layouts(), 200u) << split;
    EXPECT_GT(canvas.text().cached_layouts(), 30u) << split;
  }
}

// Pixels of the keyword colour in the picture of one code line.
int keyword_pixels(bool split, const std::string& line, const varo_ui::Rect& where) {
  DiffModel model;
  model.language = "rust";
  model.hunks.push_back({"@@", 0, 2, 1, 1, ""});
  model.lines.push_back({"@@ -1 +1 @@", {}, {}, 0, K::HunkHeader});
  model.lines.push_back({line, 1, 1, 0, K::Context});
  Canvas canvas(1000, 700, 2.0);
  auto theme = varo_ui::Theme::dark();
  // Draws a staged file with highlighting on, then counts pixels close to the keyword colour
  // inside `where`.
  draw(canvas, {model, true, std::nullopt, std::nullopt, split, true, 0}, theme);
  return canvas.count_near(where, theme.keyword, 0.06);
}

TEST(DiffView, SplitCellsAreHighlightedAsPlainText) {
  // The code row is the second row; its text starts at left + 110 (unified) or left + 54.
  const Rect unified_code{VIEW.x0 + 108, VIEW.y0 + 18, VIEW.x0 + 300, VIEW.y0 + 36};
  const Rect split_code{VIEW.x0 + 52, VIEW.y0 + 18, VIEW.x0 + 300, VIEW.y0 + 36};
  // "fn main" shows keyword pixels in the unified layout but none in the split layout, while "if
  // x" shows them in both.
  EXPECT_GT(keyword_pixels(false, "fn main", unified_code), 10);
  EXPECT_EQ(keyword_pixels(true, "fn main", split_code), 0);
  EXPECT_GT(keyword_pixels(false, "if x", unified_code), 10);
  EXPECT_GT(keyword_pixels(true, "if x", split_code), 10);
}

TEST(DiffView, ScrollLimit) {
  // 100 rows of 18 pixels give 1800 + 8 − 400 = 1408. Three rows give 0 rather than a negative
  // limit.
  EXPECT_DOUBLE_EQ(diff_scroll_limit(100, 436), 1800 + 8 - 400);
  EXPECT_DOUBLE_EQ(diff_scroll_limit(3, 436), 0);
}

}  // namespace
}  // namespace git_client
