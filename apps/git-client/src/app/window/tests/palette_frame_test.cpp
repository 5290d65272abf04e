/*
 * Drives the sample application's command palette through a WindowDriver and checks what it shows
 * and does. Each test sends key presses built by ctrl(), typed text, clicks or accessibility
 * actions, then reads back the palette's mode, query and hit rectangles, the canvas pixels, the
 * current screen and the status line. A fresh WindowEnvironment and sample application are built
 * per test, and driver.frame() runs between input and any read of hit rectangles, pixels or the
 * accessibility tree, which come from a drawn frame.
 */
#include <gtest/gtest.h>

#include "app/build_application.hpp"
#include "app/window/tests/window_test_support.hpp"
#include "varo_ui/theme.hpp"

namespace git_client {
namespace {

using testing::WindowDriver;
using varo_ui::Key;
using varo_ui::KeyPressed;

// Builds a Ctrl character press, with Shift added when asked; the palette shortcuts below are
// Ctrl+K and Ctrl+Shift+P.
KeyPressed ctrl(char32_t c, bool shift = false) {
  varo_ui::Modifiers modifiers;
  modifiers.ctrl = true;
  modifiers.shift = shift;
  return KeyPressed{Key::Character, c, modifiers, false};
}

TEST(PaletteFrame, OpensOverTheWindowAndKeepsInputFromIt) {
  testing::WindowEnvironment environment;
  WindowDriver driver(build_sample_application());
  driver.frame();
  // Taken before the palette opens so its brightness can be compared with the same pixel once the
  // overlay dims the window.
  const varo_ui::Color before = driver.canvas().at(640, 20);
  EXPECT_FALSE(driver.app().palette().is_open());

  // The frame that follows is what lays out the panel and rows that hits() reports.
  driver.send(ctrl(U'p', /*shift=*/true));
  driver.frame();
  auto& palette = driver.app().palette();
  ASSERT_TRUE(palette.is_open());
  const auto& hits = palette.hits();
  EXPECT_FALSE(hits.panel.empty());
  EXPECT_GE(hits.panel.x0, 0);
  EXPECT_LE(hits.panel.x1, 1280);
  EXPECT_EQ(hits.rows.size(), 10u) << "a long list shows ten rows at a time";
  // The window underneath is dimmed.
  const varo_ui::Color dimmed = driver.canvas().at(640, 20);
  // Compares the sum of the channels, so the check holds for any tint as long as the pixel got
  // darker overall.
  EXPECT_LT(dimmed.r + dimmed.g + dimmed.b, before.r + before.g + before.b);

  // Typing goes to the query, not to the window's own inputs and shortcuts.
  const Screen screen = driver.app().screen();
  driver.type("show history");
  driver.frame();
  EXPECT_EQ(palette.query(), "show history");
  EXPECT_EQ(driver.app().commit_input().text(), "");
  EXPECT_EQ(driver.app().screen(), screen);
  // Enter runs the best match for the query, which switches to History and closes the palette.
  driver.key(Key::Enter);
  driver.frame();
  EXPECT_FALSE(palette.is_open());
  EXPECT_EQ(driver.app().screen(), Screen::History);

  // Ctrl+K opens and closes; a click outside the panel closes too.
  driver.send(ctrl(U'k'));
  // No frame is needed here: the shortcut toggles the palette as the key is handled.
  EXPECT_TRUE(palette.is_open());
  driver.send(ctrl(U'k'));
  EXPECT_FALSE(palette.is_open());
  driver.send(ctrl(U'k'));
  driver.frame();
  // A point near the bottom-left corner, outside the panel, whose bounds were checked to lie
  // within the 1280-wide window.
  driver.click(5, 795);
  EXPECT_FALSE(palette.is_open());
}

TEST(PaletteFrame, ARefusalShowsInTheStatusLine) {
  testing::WindowEnvironment environment;
  WindowDriver driver(build_sample_application());
  driver.frame();
  driver.send(ctrl(U'k'));
  driver.type("create branch");
  driver.key(Key::Enter);
  driver.frame();
  // "create branch" needs a name, so Enter moves to Parameter mode instead of running it.
  ASSERT_EQ(driver.app().palette().mode(), CommandPalette::Mode::Parameter);
  driver.type("topic");
  driver.key(Key::Enter);
  EXPECT_FALSE(driver.app().palette().is_open());
  // The sample application has no repository behind it, so the command is refused and the reason
  // appears in the status line after the palette closes.
  EXPECT_EQ(driver.app().status_message(), "branch creation requires a real repository");
}

TEST(PaletteFrame, ConfirmationDrawsItsButtons) {
  testing::WindowEnvironment environment;
  WindowDriver driver(build_sample_application());
  driver.frame();
  driver.send(ctrl(U'k'));
  driver.type("discard");
  driver.key(Key::Enter);
  driver.frame();
  auto& palette = driver.app().palette();
  ASSERT_EQ(palette.mode(), CommandPalette::Mode::Confirm);
  ASSERT_TRUE(palette.hits().confirm_button);
  ASSERT_TRUE(palette.hits().cancel_button);
  // Cancel goes back to the list (Browse) rather than closing the palette.
  driver.click(testing::centre(*palette.hits().cancel_button).x,
               testing::centre(*palette.hits().cancel_button).y);
  EXPECT_EQ(palette.mode(), CommandPalette::Mode::Browse);
}

// Depth-first search for the first node with this id; nullptr when no node in the tree has it.
const varo_ui::AccessNode* find_node(const varo_ui::AccessNode& node, std::string_view id) {
  if (node.id == id) return &node;
  for (const auto& child : node.children) {
    if (const auto* found = find_node(child, id)) return found;
  }
  return nullptr;
}

TEST(PaletteFrame, ReachableThroughTheAccessibilityTree) {
  testing::WindowEnvironment environment;
  WindowDriver driver(build_sample_application());
  driver.frame();
  EXPECT_EQ(find_node(driver.app().accessibility(), "git.palette"), nullptr);
  driver.send(ctrl(U'k'));
  driver.frame();
  varo_ui::MemoryClipboard clipboard;
  // perform_semantic_action needs an event context, given an in-memory clipboard here.
  varo_ui::EventContext context{driver.state().app(), clipboard};
  auto tree = driver.app().accessibility();
  ASSERT_NE(find_node(tree, "git.palette"), nullptr);
  ASSERT_NE(find_node(tree, "git.palette.query"), nullptr);
  // Setting the query's value filters the list as typing would.
  EXPECT_TRUE(driver.app().perform_semantic_action(
      "git.palette.query", varo_ui::SemanticAction::set_value("show branches"), context));
  driver.frame();
  // Re-read after the frame, because the copy taken before the query changed still holds the old
  // items.
  tree = driver.app().accessibility();
  const auto* item = find_node(tree, "git.palette.item:0");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->label, "Show branches and remotes");
  EXPECT_TRUE(driver.app().perform_semantic_action("git.palette.item:0",
                                                   varo_ui::SemanticAction::activate(), context));
  EXPECT_FALSE(driver.app().palette().is_open());
  EXPECT_EQ(driver.app().screen(), Screen::Branches);
}

}  // namespace
}  // namespace git_client
