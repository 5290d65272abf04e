/*
 * Tests draw_branches_panel and upstream_line. Each test draws a hand-built or sample snapshot
 * into a 1280×800 canvas at AREA. It then checks the order, actions and rects of the returned
 * controls and the colours of chosen pixels. The expected coordinates are worked out from the card
 * grid given in the first test's comments.
 */
#include <gtest/gtest.h>

#include "screenshots/sample_repository.hpp"
#include "view_test_support.hpp"
#include "views/branches_panel.hpp"
#include "views/panel_drawing.hpp"

namespace git_client {
namespace {

using testing::Canvas;
using varo_ui::Rect;

// The panel starts 56 down the canvas, so the rect figures below count from y 56.
const Rect AREA{0, 56, 1280, 800};

// Each test branch points at the same short target and has no ahead or behind counts or upstream
// unless given.
BranchInfo branch(std::string name, bool head, bool remote, uint32_t ahead = 0, uint32_t behind = 0,
                  std::optional<std::string> upstream = std::nullopt) {
  BranchInfo b;
  b.name = std::move(name);
  b.target = "abcdef1";
  b.is_head = head;
  b.is_remote = remote;
  b.ahead = ahead;
  b.behind = behind;
  b.upstream = std::move(upstream);
  return b;
}

std::vector<BranchesControl> draw(Canvas& canvas, const BranchesPanelInput& input,
                                  const varo_ui::Theme& theme = varo_ui::Theme::dark(),
                                  const Rect& area = AREA) {
  std::vector<BranchesControl> controls;
  canvas.draw([&](varo_ui::Scene& scene, varo_ui::TextRenderer& text) {
    controls = draw_branches_panel(scene, text, theme, area, input);
  });
  return controls;
}

// A remote button is 84 wide and spans y 69 to 99 in AREA.
BranchesControl remote(RemoteButton op, double x) {
  BranchesControl c;
  c.action = BranchesAction::Remote;
  c.operation = op;
  c.rect = {x, 56 + 13, x + 84, 56 + 43};
  return c;
}
BranchesControl named(BranchesAction action, std::string name, Rect rect) {
  BranchesControl c;
  c.action = action;
  c.branch = std::move(name);
  c.rect = rect;
  return c;
}

// main is the head, so among these controls it gives no Delete or Checkout. The expected list
// starts with feature's row.
TEST(BranchesPanel, ControlsInOrder) {
  RepoSnapshot snapshot;
  snapshot.head = "main";
  snapshot.branches = {branch("main", true, false, 1, 2, "origin/main"),
                       branch("feature", false, false), branch("origin/main", false, true)};
  StashInfo stash;
  stash.index = 0;
  stash.message = "WIP on main: tidy";
  snapshot.stashes = {stash};
  Canvas canvas(1280, 800);
  const auto drawn = draw(canvas, {snapshot, std::nullopt});
  // Every other branch's Merge sits left of its ✕, or at the row's end.
  std::vector<BranchesControl> controls;
  std::vector<BranchesControl> merges;
  // Merge buttons are split out because their x position depends on whether the row also has a ✕.
  for (const auto& c : drawn) (c.action == BranchesAction::Merge ? merges : controls).push_back(c);
  // Cards: column (1280 - 48) / 2 = 616, row (744 - 104) / 2 = 320, first row at 56 + 72.
  const double card_x = 16;
  const double card_right = 16 + 616;
  // content_top is 176. Row 0 (main) starts 4 below it, so feature's row is at 206 and
  // origin/main's at 232.
  const double content_top = 128 + 48;
  const double row1 = content_top + 4 + 26;  // "feature"
  const double row2 = row1 + 26;             // "origin/main"
  // The stash card is in the second card row: 128 + 320 + a 16 gap, then the same 48 header and 4
  // inset, giving 516.
  const double stash_top = 128 + 320 + 16 + 48 + 4;
  const std::vector<BranchesControl> expected = {
      remote(RemoteButton::Fetch, 1280 - 284),
      remote(RemoteButton::Pull, 1280 - 192),
      remote(RemoteButton::Push, 1280 - 100),
      named(BranchesAction::Delete, "feature", {card_right - 32, row1, card_right - 16, row1 + 16}),
      named(BranchesAction::Checkout, "feature", {card_x, row1 - 2, card_right - 28, row1 + 20}),
      named(BranchesAction::Checkout, "origin/main",
            {card_x, row2 - 2, card_right - 28, row2 + 20}),
  };
  // The three extra controls are the stash's Apply, Pop and Drop.
  ASSERT_EQ(controls.size(), expected.size() + 3);
  EXPECT_EQ(std::vector<BranchesControl>(controls.begin(), controls.begin() + 6), expected);
  ASSERT_EQ(merges.size(), 2u);
  EXPECT_EQ(merges[0].branch, "feature");
  // feature's Merge ends 8 left of its ✕ (card_right - 32). origin/main, a remote branch, has no
  // ✕, so its Merge ends at card_right - 16.
  EXPECT_DOUBLE_EQ(merges[0].rect.x1, card_right - 40);
  EXPECT_EQ(merges[1].branch, "origin/main");
  EXPECT_DOUBLE_EQ(merges[1].rect.x1, card_right - 16);
  // The stash row's buttons, right to left: Drop, Pop, Apply, side by side.
  const BranchesAction stash_actions[] = {BranchesAction::Drop, BranchesAction::Pop,
                                          BranchesAction::Apply};
  // card_right is 632, so Drop ends at 624. Each next button ends 2 pixels left of where the
  // previous one starts.
  double right = card_right - 14 + 6;
  for (std::size_t i = 0; i < 3; ++i) {
    const BranchesControl& c = controls[6 + i];
    EXPECT_EQ(c.action, stash_actions[i]);
    EXPECT_EQ(c.stash, 0u);
    EXPECT_DOUBLE_EQ(c.rect.x1, right);
    // The stash buttons share the row's top, 2 above stash_top, at 514.
    EXPECT_EQ(c.rect.y0, stash_top - 2);
    EXPECT_GT(c.rect.width(), 20);
    right = c.rect.x0 - 8 + 6;
  }
}

// A tag row ends in its ✕; armed, the ✕ becomes the red "Delete?" and a stash's Drop "Drop?".
TEST(BranchesPanel, TagDeleteAndStashDropArm) {
  RepoSnapshot snapshot;
  // One tag has no message and the other has one, so both kinds of tag row are covered.
  snapshot.tags = {{"v1.0", "0123456", std::nullopt}, {"v2.0", "89abcde", "Second"}};
  StashInfo stash;
  stash.message = "On main: tidy";
  snapshot.stashes = {stash};
  const auto theme = varo_ui::Theme::dark();
  Canvas canvas(1280, 800);
  const auto tag_controls = [](const std::vector<BranchesControl>& all) {
    std::vector<BranchesControl> out;
    for (const auto& c : all) {
      if (c.action == BranchesAction::DeleteTag) out.push_back(c);
    }
    return out;
  };
  const auto plain = tag_controls(draw(canvas, {snapshot, std::nullopt}, theme));
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].tag, "v1.0");
  EXPECT_EQ(plain[1].tag, "v2.0");
  // The tags card is in the second column, whose right edge is 1264.
  const double card_right = 16 + 616 + 16 + 616;
  // The first tag's ✕ is a 16×16 box 5 below the card's content top, from y 181 to 197.
  EXPECT_EQ(plain[0].rect, (Rect{card_right - 32, 128 + 48 + 5, card_right - 16, 128 + 48 + 21}));

  BranchesPanelInput armed{snapshot, std::nullopt};
  // Arming v2.0 must leave v1.0's rect unchanged while v2.0's control widens past 40 and is filled
  // with the deleted-status colour.
  armed.armed_tag_delete = "v2.0";
  armed.armed_drop = 0;
  const auto controls = draw(canvas, armed, theme);
  const auto tags = tag_controls(controls);
  EXPECT_EQ(tags[0].rect, plain[0].rect);
  EXPECT_GT(tags[1].rect.width(), 40);
  EXPECT_TRUE(
      testing::near(canvas.at(tags[1].rect.x0 + 3, tags[1].rect.y0 + 10), theme.status_deleted));
  const auto drop = std::find_if(controls.begin(), controls.end(),
                                 [](const auto& c) { return c.action == BranchesAction::Drop; });
  ASSERT_NE(drop, controls.end());
  EXPECT_TRUE(
      testing::near(canvas.at(drop->rect.x0 + 2, drop->rect.y0 + 10), theme.status_deleted));
}

TEST(BranchesPanel, UpstreamLine) {
  RepoSnapshot detached;
  detached.branches = {branch("main", false, false), branch("dev", false, false)};
  // With no head branch the line reads "detached", yet both branches still get a Checkout.
  EXPECT_EQ(upstream_line(detached), "detached");
  Canvas canvas(1280, 800);
  const auto controls = draw(canvas, {detached, std::nullopt});
  EXPECT_EQ(std::count_if(controls.begin(), controls.end(),
                          [](const auto& c) { return c.action == BranchesAction::Checkout; }),
            2);

  RepoSnapshot no_upstream;
  no_upstream.branches = {branch("main", true, false)};
  // A head without an upstream still shows zero counts; ↑ carries ahead and ↓ carries behind, as
  // the next case's 3 and 1 show.
  EXPECT_EQ(upstream_line(no_upstream), "no upstream  \u21910 \u21930");

  RepoSnapshot tracking;
  tracking.branches = {branch("main", true, false, 3, 1, "origin/main")};
  EXPECT_EQ(upstream_line(tracking), "origin/main  \u21913 \u21931");

  RepoSnapshot fresh;
  fresh.head = "main";
  fresh.head_unborn = true;
  // An unborn head gives its own text even though the snapshot has no branches.
  EXPECT_EQ(upstream_line(fresh), "no commits yet");
}

TEST(BranchesPanel, RowsStopBeforeTheCardBottom) {
  RepoSnapshot snapshot;
  // A hundred branches are far more than the card can hold, so the rows must be cut off.
  for (int i = 0; i < 100; ++i)
    snapshot.branches.push_back(branch("b" + std::to_string(i), false, false));
  Canvas canvas(1280, 800);
  const auto controls = draw(canvas, {snapshot, std::nullopt});
  // content_bottom is 436, so every Checkout's row start (y0 + 2) must stay at or above 418.
  const double content_bottom = 128 + 320 - 12;
  std::size_t rows = 0;
  for (const auto& c : controls) {
    if (c.action != BranchesAction::Checkout) continue;
    ++rows;
    EXPECT_LE(c.rect.y0 + 2, content_bottom - 18);
  }
  // Rows from 180 every 26 while y <= 418: 180 … 414.
  EXPECT_EQ(rows, 10u);
}

TEST(BranchesPanel, NoStashesMeansNoApply) {
  RepoSnapshot snapshot;
  Canvas canvas(1280, 800);
  const auto theme = varo_ui::Theme::dark();
  const auto controls = draw(canvas, {snapshot, std::nullopt}, theme);
  // With no stashes only the three remote buttons remain. More than ten secondary-text pixels at
  // the stash card's first row show that text is drawn there instead of buttons.
  EXPECT_EQ(controls.size(), 3u);
  const double stash_top = 128 + 320 + 16 + 48 + 4;
  EXPECT_GT(canvas.count_near({32, stash_top + 2, 200, stash_top + 18}, theme.secondary_text, 0.1),
            10);
}

TEST(BranchesPanel, HoveredHeaderButtons) {
  const RepoSnapshot snapshot = sample_snapshot();
  const auto theme = varo_ui::Theme::dark();
  Canvas canvas(1280, 800);
  // fill_at samples 3 pixels in from a remote button's left edge, at its middle height of 84.
  auto fill_at = [&](double x) { return canvas.at(x + 3, 56 + 28); };
  draw(canvas, {snapshot, std::nullopt}, theme);
  // Unhovered, Push is filled with the accent and Fetch with a 0.72 lift. Hovering Push turns it
  // accent_second, and hovering Pull raises only Pull to a full lift.
  EXPECT_TRUE(testing::near(fill_at(1280 - 100), theme.accent));
  EXPECT_TRUE(testing::near(fill_at(1280 - 284), varo_ui::Colors::lift(theme, 0.72)));
  draw(canvas, {snapshot, RemoteButton::Push}, theme);
  EXPECT_TRUE(testing::near(fill_at(1280 - 100), theme.accent_second));
  EXPECT_TRUE(testing::near(fill_at(1280 - 192), varo_ui::Colors::lift(theme, 0.72)));
  draw(canvas, {snapshot, RemoteButton::Pull}, theme);
  EXPECT_TRUE(testing::near(fill_at(1280 - 192), varo_ui::Colors::lift(theme, 1.0)));
  EXPECT_TRUE(testing::near(fill_at(1280 - 284), varo_ui::Colors::lift(theme, 0.72)));
  EXPECT_TRUE(testing::near(fill_at(1280 - 100), theme.accent));
}

TEST(BranchesPanel, RemoteTrackingBranchRow) {
  RepoSnapshot snapshot;
  snapshot.branches = {branch("origin/main", false, true)};
  const auto theme = varo_ui::Theme::dark();
  Canvas canvas(1280, 800);
  const auto controls = draw(canvas, {snapshot, std::nullopt}, theme);
  // A remote-tracking row gives Merge and Checkout but no ✕, after the three remote buttons.
  ASSERT_EQ(controls.size(), 5u);
  EXPECT_EQ(controls[3].action, BranchesAction::Merge);
  EXPECT_EQ(controls[4].action, BranchesAction::Checkout);
  const double y = 128 + 48 + 4;
  // The pixel 19 into the row's card is expected in the added-status colour for a remote-tracking
  // branch.
  EXPECT_TRUE(testing::near(canvas.at(16 + 19, y + 9), theme.status_added));
}

}  // namespace
}  // namespace git_client
