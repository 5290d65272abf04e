/*
 * Covers three widget pieces: Avatar's initials and drawing, FlapState's reveal, easing and decay,
 * and the semantic action bindings taken from an accessibility tree. Drawing goes through
 * FrameHarness, which renders a root into an Image whose pixels are then sampled. Actions go
 * through harness.perform, which reaches a root's perform_semantic_action only for controls that
 * widget::semantic_action_bindings lists. sample_tree feeds both binding tests, so its shape
 * decides which ids are bound.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "lambda_root.hpp"
#include "varo_ui/avatar.hpp"
#include "varo_ui/flap.hpp"
#include "varo_ui/frame_harness.hpp"

namespace varo_ui {
namespace {

TEST(Avatar, InitialsOfNames) {
  // Initials come from the first and last words, upper-cased, skipping characters that are neither
  // letters nor digits, as with "(bot)" giving B; an empty or blank name gives a question mark.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Ada Lovelace", "AL"},
      {"ada", "A"},
      {"Grace Brewster Murray Hopper", "GH"},
      {"  spaced   out  ", "SO"},
      {"émile zola", "ÉZ"},
      {"(bot) builder", "BB"},
      {"", "?"},
      {"   ", "?"},
      {"42 things", "4T"},
      {"李 小龙", "李小"},
  };
  for (const auto& [name, initials] : cases) {
    EXPECT_EQ(Avatar::initials_for_name(name), initials) << name;
  }
}

TEST(Avatar, DrawsAFilledCircleWithInitials) {
  // Index 4 of the dark theme's palette, read back below from the drawn pixels.
  const Color fill = Colors::categorical(Theme::dark(), 4);
  auto harness =
      FrameHarness::new_with_theme(state::State::create(),
                                   std::make_unique<testing::LambdaRoot>(
                                       [&](Scene& s, TextRenderer& t, const Theme&, const Rect&) {
                                         // A black background makes the area outside the circle
                                         // easy to tell apart from the fill.
                                         s.fill_rect({0, 0, 100, 100}, Color::black());
                                         // The sample points below treat this as a 64-pixel box at
                                         // (10, 10), so the circle is centred at (42, 42) with
                                         // radius 32: (42, 14) lies 28 from the centre, and (12,
                                         // 12) lies about 42 away.
                                         Avatar::draw_at(s, t, {10, 10}, 64, "AL", fill);
                                       }),
                                   100, 100, Theme::dark());
  Image img = harness.render();
  const Color corner = img.pixel(12, 12);  // inside the box, outside the circle
  // A near-zero channel sum means the black background shows through there.
  EXPECT_LT(corner.r + corner.g + corner.b, 0.05);
  const Color rim = img.pixel(42, 14);  // inside the circle, above the letters
  // The rim sample must match the fill within 0.02 on the red and blue channels.
  EXPECT_NEAR(rim.r, fill.r, 0.02);
  EXPECT_NEAR(rim.b, fill.b, 0.02);
  int white = 0;
  // Scans the square from (20, 20) to (63, 63) inside the circle, counting near-white pixels.
  for (int y = 20; y < 64; ++y) {
    for (int x = 20; x < 64; ++x) {
      const Color c = img.pixel(x, y);
      if (c.r > 0.9 && c.g > 0.9 && c.b > 0.9) ++white;
    }
  }
  EXPECT_GT(white, 20);  // the initials
}

TEST(FlapState, RevealSlideAndAnimation) {
  FlapState flap;
  // A fresh flap starts fully open.
  EXPECT_DOUBLE_EQ(flap.reveal(), 1.0);
  EXPECT_DOUBLE_EQ(flap.slide(), 1.0);
  flap.position = 0;
  EXPECT_DOUBLE_EQ(flap.slide(), 0.0);
  flap.position = 0.5;
  EXPECT_GT(flap.slide(), 0.5);  // eased out: ahead of the reveal
  flap.position = 1.2;
  // A position past 1 gives the same reveal as 1.
  EXPECT_DOUBLE_EQ(flap.reveal(), 1.0);

  flap.position = 1.0;
  flap.advance(1.0 / 60, false);
  // advance decays the position exponentially at a rate of 14 per second, so one sixtieth of a
  // second multiplies it by exp(-14/60), about 0.79.
  EXPECT_NEAR(flap.position, std::exp(-14.0 / 60), 1e-9);
  flap.advance(5.0, false);  // a long pause counts as 0.1 s
  // The capped 0.1 s at a rate of 14 multiplies the position by a further factor of exp(-1.4).
  EXPECT_NEAR(flap.position, std::exp(-14.0 / 60) * std::exp(-1.4), 1e-9);
  // Advances by up to 200 frames, stopping as soon as animating reports false.
  for (int i = 0; i < 200 && flap.animating(false); ++i) flap.advance(1.0 / 60, false);
  EXPECT_DOUBLE_EQ(flap.position, 0.0);  // snapped
  EXPECT_FALSE(flap.animating(false));
  // The same position of 0 still animates toward an open target, because it is away from 1.
  EXPECT_TRUE(flap.animating(true));
  flap.settle(true);
  EXPECT_DOUBLE_EQ(flap.position, 1.0);
}

TEST(FlapState, ForcedStateWinsOverTheNaturalOne) {
  FlapState flap;
  EXPECT_TRUE(flap.target_open(true));
  EXPECT_FALSE(flap.target_open(false));
  // A forced state overrides the natural argument in both directions.
  flap.forced = FlapForce::Open;
  EXPECT_TRUE(flap.target_open(false));
  flap.forced = FlapForce::Closed;
  EXPECT_FALSE(flap.target_open(true));
}

// Builds a window holding a group with two tabs (only the first has bounds), a disabled button, a
// status message that offers no action, and a text input.
AccessNode sample_tree() {
  AccessNode root = AccessNode::make("", AccessRole::Window, "Git Client");
  root.with_description("Repository changes, history, branches and remotes");
  AccessNode tabs = AccessNode::make("", AccessRole::Group, "Repository view");
  tabs.with_children(
      {AccessNode::make("git.screen.changes", AccessRole::Tab, "Changes", {0, 0, 80, 32}),
       AccessNode::make("git.screen.history", AccessRole::Tab, "History")});
  AccessNode disabled =
      AccessNode::make("git.changes.commit", AccessRole::Button, "Commit staged changes");
  // A disabled control is left out of the bindings even though its role would be actionable.
  disabled.disabled = true;
  AccessNode status =
      AccessNode::make("git.status", AccessRole::StatusMessage, "3 pending changes");
  AccessNode input =
      AccessNode::make("git.commit-message", AccessRole::TextInput, "Commit message");
  root.with_children({tabs, disabled, status, input});
  return root;
}

TEST(SemanticBindings, CollectActionableControlsInTreeOrder) {
  const auto bindings = widget::semantic_action_bindings(sample_tree());
  // Only the two tabs and the text input are bound, listed in depth-first tree order.
  ASSERT_EQ(bindings.size(), 3u);
  EXPECT_EQ(bindings[0].id, "git.screen.changes");
  // A binding's group is the label of its enclosing group node, and is empty for controls placed
  // directly under the window.
  EXPECT_EQ(bindings[0].group, "Repository view");
  EXPECT_EQ(bindings[0].bounds, (Rect{0, 0, 80, 32}));
  EXPECT_TRUE(bindings[0].supports(SemanticActionKind::Activate));
  EXPECT_EQ(bindings[1].id, "git.screen.history");
  EXPECT_EQ(bindings[2].id, "git.commit-message");
  EXPECT_EQ(bindings[2].group, "");
  // A text input supports setting a value but not activation, while a tab supports activation.
  EXPECT_TRUE(bindings[2].supports(SemanticActionKind::SetValue));
  EXPECT_FALSE(bindings[2].supports(SemanticActionKind::Activate));
  EXPECT_EQ(widget::find_binding(bindings, "git.changes.commit"), nullptr);  // disabled
  EXPECT_EQ(widget::find_binding(bindings, "git.status"), nullptr);          // no action
}

class BoundRoot : public Root {
 public:
  // Ids that reached perform_semantic_action, in call order, for the harness test to compare.
  std::vector<std::string> performed;
  void layout(const Rect&) override {}
  void draw(Scene&, TextRenderer&, const Theme&) override {}
  AccessNode accessibility() const override { return sample_tree(); }
  bool perform_semantic_action(std::string_view id, const SemanticAction&, EventContext&) override {
    performed.emplace_back(id);
    // Accepts every action it receives, so any false returned by the harness comes from the
    // harness's own binding check.
    return true;
  }
};

TEST(SemanticBindings, HarnessPerformsOnlyBoundActions) {
  auto harness = FrameHarness::new_with_theme(state::State::create(), std::make_unique<BoundRoot>(),
                                              100, 100, Theme::dark());
  EXPECT_TRUE(harness.perform("git.screen.history", SemanticAction::activate()));
  EXPECT_FALSE(harness.perform("git.changes.commit", SemanticAction::activate()));
  // The id is bound but does not support this kind of action, so the call is refused before it
  // reaches the root.
  EXPECT_FALSE(harness.perform("git.commit-message", SemanticAction::activate()));
  EXPECT_TRUE(harness.perform("git.commit-message", SemanticAction::set_value("x")));
  EXPECT_FALSE(harness.perform("no.such.control", SemanticAction::activate()));
  // Only the two accepted calls reached the root; the cast holds because the harness was built
  // with a BoundRoot.
  EXPECT_EQ(static_cast<BoundRoot&>(harness.root()).performed,
            (std::vector<std::string>{"git.screen.history", "git.commit-message"}));
}

}  // namespace
}  // namespace varo_ui
