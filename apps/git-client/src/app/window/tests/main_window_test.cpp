/*
 * Drives the git client's main window through a test driver that sends clicks, key presses, wheel
 * and pointer events, then reads back the rectangles the drawn frame left in memory(), the app's
 * own state, and its accessibility tree. Two plain tests check the geometry functions for width
 * classes and pane placement directly. The fixture tests build an app from the sample snapshot, a
 * generated long history or a temporary real repository, and check layout numbers, screen and
 * selection changes, the commit box, scroll limits, remote job handling, two-step discards and
 * semantic actions. Tests that change the app directly call frame() before reading memory() again.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <thread>

#include "app/window/scroll_routing.hpp"
#include "app/window/window_texts.hpp"
#include "screenshots/sample_repository.hpp"
#include "screenshots/wide_history.hpp"
#include "testing/temp_repo.hpp"
#include "transport/result_channel.hpp"
#include "views/history_panel.hpp"
#include "views/window_geometry.hpp"
#include "window_test_support.hpp"

namespace git_client {
namespace {

using testing::centre;
using testing::WindowDriver;
using varo_ui::Rect;
namespace geo = window_geometry;

// Each call builds a fresh app from sample_snapshot(). A test can therefore compare its window
// against an untouched instance, as the commit box test does with the initial selected change.
std::unique_ptr<GitClientApp> sample_app() {
  return std::make_unique<GitClientApp>(sample_snapshot());
}

// Fixture for the window tests. The environment member is built before each test body and
// destroyed after it, so whatever WindowEnvironment sets up lasts for the whole test.
class MainWindow : public ::testing::Test {
 protected:
  testing::WindowEnvironment environment_;
};

// The header heights of each class are checked on drawn windows below.
TEST(WindowGeometry, WidthClasses) {
  // The class boundaries belong to the wider class: exactly 760 is Wide while 759.9 is Medium, and
  // exactly 420 is Medium while 419.9 is Narrow.
  EXPECT_EQ(geo::width_class(760), geo::WidthClass::Wide);
  EXPECT_EQ(geo::width_class(759.9), geo::WidthClass::Medium);
  EXPECT_EQ(geo::width_class(420), geo::WidthClass::Medium);
  EXPECT_EQ(geo::width_class(419.9), geo::WidthClass::Narrow);
}

TEST(WindowGeometry, PanePerScreenAndWidth) {
  // The content starts at y 56, the header height that WideAt760MediumJustBelow measures on a Wide
  // window.
  const Rect content{0, 56, 1280, 800};
  // With both trailing arguments at 1, the Changes pane is its full 320 wide and the content
  // begins where the pane ends, side by side rather than overlaid.
  auto g = geo::pane_geometry(Screen::Changes, content, 1, 1);
  EXPECT_FALSE(g.overlay);
  EXPECT_EQ(g.pane, (Rect{0, 56, 320, 800}));
  EXPECT_EQ(g.content, (Rect{320, 56, 1280, 800}));
  // The third argument scales the pane width: 0.5 × 320 puts the right edge at 160, and the pane
  // is still drawn.
  g = geo::pane_geometry(Screen::Changes, content, 0.5, 0.9);
  EXPECT_EQ(g.pane.x1, 160);
  EXPECT_TRUE(g.drawn);
  // A third argument of 0.5 / 320 leaves a pane half a pixel wide, which is not drawn at all.
  EXPECT_FALSE(geo::pane_geometry(Screen::Changes, content, 0.5 / 320, 0).drawn);
  // History: L = min(max(0.56 W, 420), W - 320).
  g = geo::pane_geometry(Screen::History, content, 1, 1);
  // At W = 1280: 0.56 × 1280 = 716.8, max(716.8, 420) = 716.8, and min(716.8, 960) = 716.8. Pane
  // and content meet at that edge.
  EXPECT_DOUBLE_EQ(g.pane.x1, 0.56 * 1280);
  EXPECT_DOUBLE_EQ(g.content.x0, 0.56 * 1280);
  // At W = 760: 0.56 × 760 = 425.6 is above the 420 floor and below 760 − 320 = 440, so the
  // formula's value stands.
  g = geo::pane_geometry(Screen::History, {0, 56, 760, 800}, 1, 1);
  EXPECT_DOUBLE_EQ(g.pane.x1, 0.56 * 760);
  // At W = 800 the full width is 0.56 × 800 = 448, and a third argument of 0.5 halves it to 224.
  g = geo::pane_geometry(Screen::History, {0, 56, 800, 800}, 0.5, 1);
  EXPECT_DOUBLE_EQ(g.pane.x1, 0.5 * 448);
  // A factor of 0.001 on 716.8 gives under a pixel, so the History pane is not drawn either.
  EXPECT_FALSE(geo::pane_geometry(Screen::History, content, 0.001, 1).drawn);
  // Below 760 the pane slides over the whole-width content.
  g = geo::pane_geometry(Screen::History, {0, 112, 600, 800}, 0.5, 0.875);
  // At 600 wide the window is below the Wide class, so the pane is marked as an overlay and the
  // content keeps the whole rect.
  EXPECT_TRUE(g.overlay);
  EXPECT_EQ(g.content, (Rect{0, 112, 600, 800}));
  // The pane keeps its 320 width and slides left by the unfinished part of the fourth argument:
  // −(1 − 0.875) × 320 = −40.
  EXPECT_DOUBLE_EQ(g.pane.x0, -(1 - 0.875) * 320);
  EXPECT_DOUBLE_EQ(g.pane.width(), 320);
  EXPECT_DOUBLE_EQ(g.shade_opacity, 0.43);
  // Branches never has a pane.
  g = geo::pane_geometry(Screen::Branches, {0, 112, 600, 800}, 1, 1);
  EXPECT_FALSE(g.drawn);
  EXPECT_EQ(g.content, (Rect{0, 112, 600, 800}));
}

TEST_F(MainWindow, WideAt760MediumJustBelow) {
  WindowDriver window(sample_app(), 760, 800);
  EXPECT_FALSE(window.memory().navigation_toggle);
  EXPECT_EQ(window.memory().content.y0, 56);
  // The header is one 56-pixel row; a tab's top is 3 below the row's 12-pixel inset.
  EXPECT_EQ(window.memory().tabs[0].second.y0, 12 + 3);
  // The tab strip ends 230 + 20 pixels from the right edge: 760 − 250 = 510.
  EXPECT_DOUBLE_EQ(window.memory().tabs[2].second.x1, 760 - 230 - 20);
  EXPECT_EQ(window.memory().pane, (Rect{0, 56, 320, 800}));

  // Just below 760 a navigation toggle appears. Tabs drop to a second 56-pixel row, so the content
  // starts at 112 and the tab tops at 68 + 3 = 71.
  window.resize(759.9, 800);
  ASSERT_TRUE(window.memory().navigation_toggle);
  EXPECT_EQ(*window.memory().navigation_toggle, (Rect{12, 12, 44, 44}));
  EXPECT_EQ(window.memory().content.y0, 112);
  EXPECT_EQ(window.memory().tabs[0].second.y0, 68 + 3);
  // Centred tabs.
  const double strip_left = window.memory().tabs[0].second.x0 - 6;
  const double strip_right = window.memory().tabs[2].second.x1 + 6;
  EXPECT_NEAR((strip_left + strip_right) / 2, 759.9 / 2, 1e-9);
  // At Medium width the diff layout control stays in the first row, beside the toggle.
  EXPECT_EQ(window.memory().diff_layout_control->y0, 12);

  window.resize(420, 800);
  EXPECT_EQ(window.memory().content.y0, 112);
  EXPECT_EQ(window.memory().diff_layout_control->y0, 12);

  // Below 420 a third row appears, so the content starts at 168. Both view controls move to y
  // 124–156, right-aligned: layout from 189.9 to 339.9, syntax from 349.9 to 413.9.
  window.resize(419.9, 800);
  EXPECT_EQ(window.memory().content.y0, 168);
  EXPECT_EQ(*window.memory().diff_layout_control, (Rect{419.9 - 230, 124, 419.9 - 80, 156}));
  EXPECT_EQ(*window.memory().syntax_toggle, (Rect{419.9 - 70, 124, 419.9 - 6, 156}));
}

TEST_F(MainWindow, TabWidthsFollowTheirTitles) {
  WindowDriver window(sample_app(), 1280, 800);
  auto& text = window.canvas().text();
  const auto& tabs = window.memory().tabs;
  ASSERT_EQ(tabs.size(), 3u);
  // Each tab is its title measured at 13 points plus 28 of padding, so a longer title makes a
  // wider tab.
  EXPECT_NEAR(tabs[0].second.width(), text.measure("Changes", 13) + 28, 1e-9);
  EXPECT_NEAR(tabs[2].second.width(), text.measure("Branches & Remotes", 13) + 28, 1e-9);
  // Neighbouring tabs are 6 pixels apart.
  EXPECT_NEAR(tabs[1].second.x0 - tabs[0].second.x1, 6, 1e-9);
  // At 400 wide (Narrow) the padding shrinks to 20.
  window.resize(400, 860);
  EXPECT_NEAR(window.memory().tabs[0].second.width(),
              window.canvas().text().measure("Changes", 13) + 20, 1e-9);
}

TEST_F(MainWindow, NarrowingDropsAForcedOpenPaneWhichSlidesClosed) {
  WindowDriver window(sample_app(), 1280, 800);
  // A forced close holds the pane shut even on a Wide window, where it would otherwise be open.
  window.app().force_navigation(varo_ui::FlapForce::Closed);
  window.frame();
  EXPECT_FALSE(window.app().navigation_open());
  window.app().force_navigation(varo_ui::FlapForce::Open);
  // The driver forces the pane open, then resizes the window to 700. Dropping into Medium clears
  // the force to None and closes the pane.
  window.resize(700, 800);
  EXPECT_EQ(window.app().flap().forced, varo_ui::FlapForce::None);
  EXPECT_FALSE(window.app().navigation_open());
  // Real time has to pass before the next frame moves the flap's position off 1.0. By then the
  // pane is drawn as an overlay.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  window.frame();
  EXPECT_LT(window.app().flap().position, 1.0);
  EXPECT_TRUE(window.memory().pane_overlay);
}

TEST_F(MainWindow, NavigationToggleOpensTheOverlayAndAPressBesideItClosesIt) {
  WindowDriver window(sample_app(), 700, 800);
  EXPECT_FALSE(window.app().navigation_open());
  // (28, 28) is the centre of the toggle rect from 12 to 44. The click forces the flap Open.
  window.click(28, 28);
  EXPECT_TRUE(window.app().navigation_open());
  EXPECT_EQ(window.app().flap().forced, varo_ui::FlapForce::Open);
  // (500, 400) lies right of the 320-wide overlay pane, so this press beside it closes the pane.
  window.click(500, 400);
  EXPECT_FALSE(window.app().navigation_open());
  // The driver reopens the pane, and Escape closes it as well.
  window.click(28, 28);
  window.key(varo_ui::Key::Escape);
  EXPECT_FALSE(window.app().navigation_open());
}

TEST_F(MainWindow, KeysSwitchScreensAndMoveSelections) {
  WindowDriver window(sample_app());
  const auto& s = window.app().snapshot();
  ASSERT_FALSE(s.staged.empty());
  EXPECT_EQ(window.app().selected_change(), (SelectedChange{ChangeArea::Staged, 0}));
  // The loop runs staged.size() times. The first staged.size() − 1 presses walk through the staged
  // files, and the last press crosses into the first unstaged file.
  for (std::size_t i = 1; i < s.staged.size() + 1; ++i) window.key(varo_ui::Key::Down);
  EXPECT_EQ(window.app().selected_change(), (SelectedChange{ChangeArea::Unstaged, 0}));
  window.key(varo_ui::Key::Up);
  EXPECT_EQ(window.app().selected_change(),
            (SelectedChange{ChangeArea::Staged, s.staged.size() - 1}));
  // Fifty presses are more than the sample's files, so the selection stops at the last untracked
  // file instead of wrapping.
  for (int i = 0; i < 50; ++i) window.key(varo_ui::Key::Down);
  EXPECT_EQ(window.app().selected_change(),
            (SelectedChange{ChangeArea::Untracked, s.untracked.size() - 1}));

  // Digit characters switch screens when no input has focus. On History, Down and Up move the
  // selected commit from 0.
  window.key(varo_ui::Key::Character, U'2');
  EXPECT_EQ(window.app().screen(), Screen::History);
  window.key(varo_ui::Key::Down);
  window.key(varo_ui::Key::Down);
  EXPECT_EQ(window.app().selected_commit(), 2u);
  window.key(varo_ui::Key::Up);
  EXPECT_EQ(window.app().selected_commit(), 1u);
  window.key(varo_ui::Key::Character, U'3');
  EXPECT_EQ(window.app().screen(), Screen::Branches);
  // 'd' flips the diff layout from the sample's setting to Split. TabsAndViewControlsByPointer
  // shows that the same toggle returns it to Unified.
  window.key(varo_ui::Key::Character, U'd');
  EXPECT_EQ(window.app().view_settings().diff_layout, DiffLayout::Split);
  window.key(varo_ui::Key::Character, U'1');
  EXPECT_EQ(window.app().screen(), Screen::Changes);
}

TEST_F(MainWindow, DigitTypedIntoTheCommitMessageStaysInTheText) {
  WindowDriver window(sample_app());
  ASSERT_TRUE(window.memory().message_field);
  const auto field = centre(*window.memory().message_field);
  window.click(field.x, field.y);
  EXPECT_EQ(window.app().focus(), FocusedInput::CommitMessage);
  // With the commit message focused, typed digits become text and do not switch screens.
  window.type("1 2");
  EXPECT_EQ(window.app().commit_input().text(), "1 2");
  EXPECT_EQ(window.app().screen(), Screen::Changes);
  // Escape drops the focus, after which '2' acts as a shortcut again.
  window.key(varo_ui::Key::Escape);
  EXPECT_EQ(window.app().focus(), FocusedInput::None);
  window.key(varo_ui::Key::Character, U'2');
  EXPECT_EQ(window.app().screen(), Screen::History);
}

TEST_F(MainWindow, CommitBoxKeepsShortcutKeysTakesLinesGrowsAndKeepsFocusAfterTheCommit) {
  WindowDriver window(sample_app());
  ASSERT_FALSE(window.app().snapshot().staged.empty());
  const DiffLayout layout = window.app().view_settings().diff_layout;
  const std::size_t commits = window.app().snapshot().commits.size();
  ASSERT_TRUE(window.memory().message_field && window.memory().changes_list);
  // The field's size before any extra lines are typed. The final check compares against it after
  // the commit.
  const varo_ui::Rect small_field = *window.memory().message_field;
  const auto field = centre(small_field);
  window.click(field.x, field.y);
  // Letters and digits that are window shortcuts elsewhere, and arrows, stay in the box.
  window.type("d1 2 3 summary");
  // Up and Down go to the text box too. The next checks confirm that the layout, screen and
  // selected change are unchanged, compared with a fresh sample app.
  window.key(varo_ui::Key::Up);
  window.key(varo_ui::Key::Down);
  EXPECT_EQ(window.app().view_settings().diff_layout, layout);
  EXPECT_EQ(window.app().screen(), Screen::Changes);
  EXPECT_EQ(window.app().selected_change(), sample_app()->selected_change());
  // The first modifier flag is set, which this test treats as Shift. Shift+Enter adds a newline
  // instead of committing.
  const varo_ui::KeyPressed shift_enter{varo_ui::Key::Enter, 0, {true, false, false, false}, false};
  for (int line = 0; line < 4; ++line) {
    window.send(shift_enter);
    window.type("body " + std::to_string(line));
  }
  EXPECT_EQ(window.app().commit_input().text(), "d1 2 3 summary\nbody 0\nbody 1\nbody 2\nbody 3");

  // The box grew upwards by its new lines and the file list ends above the commit area.
  const varo_ui::Rect grown = *window.memory().message_field;
  // The box grows upwards: its bottom edge stays put while it gains over 40 pixels of height for
  // four more lines.
  EXPECT_EQ(grown.y1, small_field.y1);
  EXPECT_GT(grown.height(), small_field.height() + 40);
  // The file list ends 44 pixels above the grown box. No Open or Toggle control may reach past the
  // list's new bottom.
  EXPECT_EQ(window.memory().changes_list->y1, grown.y0 - 44);
  for (const auto& c : window.memory().changes_controls) {
    if (c.kind == ChangesControlKind::Open || c.kind == ChangesControlKind::Toggle) {
      EXPECT_LE(c.rect.y1, window.memory().changes_list->y1);
    }
  }

  // A plain Enter commits. The first line becomes the summary of the new commit at index 0, and
  // the remaining lines become the body.
  window.key(varo_ui::Key::Enter);
  ASSERT_EQ(window.app().snapshot().commits.size(), commits + 1);
  EXPECT_EQ(window.app().snapshot().commits[0].summary, "d1 2 3 summary");
  EXPECT_EQ(window.app().snapshot().commits[0].body, "body 0\nbody 1\nbody 2\nbody 3");
  EXPECT_EQ(window.app().commit_input().text(), "");
  EXPECT_EQ(window.app().focus(), FocusedInput::CommitMessage);
  EXPECT_EQ(window.app().screen(), Screen::Changes);
  // After the commit the text is empty, focus stays in the box, and the box shrinks back to its
  // one-line size.
  EXPECT_EQ(*window.memory().message_field, small_field);
}

TEST_F(MainWindow, TabsAndViewControlsByPointer) {
  WindowDriver window(sample_app());
  const auto history_tab = centre(window.memory().tabs[1].second);
  window.click(history_tab.x, history_tab.y);
  EXPECT_EQ(window.app().screen(), Screen::History);
  ASSERT_FALSE(window.memory().history_rows.empty());
  const auto row = centre(window.memory().history_rows[3]);
  window.click(row.x, row.y);
  EXPECT_EQ(window.app().selected_commit(), 3u);

  const auto layout = *window.memory().diff_layout_control;
  // The same point clicked twice flips the layout to Split and then back to Unified.
  window.click(layout.x0 + 100, layout.y0 + 10);
  EXPECT_EQ(window.app().view_settings().diff_layout, DiffLayout::Split);
  window.click(layout.x0 + 100, layout.y0 + 10);
  EXPECT_EQ(window.app().view_settings().diff_layout, DiffLayout::Unified);
  const auto syntax = centre(*window.memory().syntax_toggle);
  window.click(syntax.x, syntax.y);
  // Switching highlighting off also writes the value into the state store's "settings" JSON
  // object.
  EXPECT_FALSE(window.app().view_settings().syntax_highlight);
  // The store holds what the controls dispatched.
  EXPECT_EQ((*window.state().store().get("settings"))["syntax_highlight"], false);
}

TEST_F(MainWindow, DemonstrationRepositoryHasNoDiscardButtonAndHunkButtonsHover) {
  WindowDriver window(sample_app());
  window.key(varo_ui::Key::Down);  // still staged or further: none offers discard in the demo
  EXPECT_FALSE(window.memory().discard_button);
  const auto& s = window.app().snapshot();
  // With the earlier press, that makes staged.size() + 1 presses from the first staged file, which
  // must still land in Unstaged. The sample offers no discard button there either.
  for (std::size_t i = 0; i < s.staged.size(); ++i) window.key(varo_ui::Key::Down);
  EXPECT_EQ(window.app().selected_change()->area, ChangeArea::Unstaged);
  EXPECT_FALSE(window.memory().discard_button);
  ASSERT_FALSE(window.memory().hunk_controls.empty());
  const HunkControl first = window.memory().hunk_controls.front();
  const auto at = centre(first.rect);
  // Moving over a hunk control sets the hovered hunk to that control's hunk.
  window.send(varo_ui::PointerMoved{at});
  EXPECT_EQ(window.app().hovered_hunk(), first.hunk);
  // (5, 5) is on no hunk control, so the hover clears to nullopt.
  window.send(varo_ui::PointerMoved{{5, 5}});
  EXPECT_EQ(window.app().hovered_hunk(), std::nullopt);
}

// Frames until smooth scrolling has landed.
void settle_scrolling(testing::WindowDriver& window) {
  // Smooth scrolling advances one step per frame while the app asks for a redraw. The 100-frame
  // cap keeps a scroll that never settles from hanging the test.
  for (int i = 0; i < 100 && window.app().needs_redraw(); ++i) window.frame();
}

TEST_F(MainWindow, WheelScrollsTheRegionUnderThePointerWithinItsLimits) {
  WindowDriver window(sample_app(), 1280, 400);
  window.key(varo_ui::Key::Character, U'2');
  const Rect list = *window.memory().history_list;
  const auto in_list = centre(list);
  const double line = window.memory().wheel_line_height;
  // One notch in Lines units starts the scroll at once but only finishes after more frames, which
  // is why settle_scrolling follows.
  window.send(varo_ui::WheelScrolled{in_list, 0, 1, varo_ui::WheelUnit::Lines});
  EXPECT_GT(window.app().history_scroll(), 0);  // on its way
  settle_scrolling(window);
  // Each history row takes 68 pixels, and 8 more are added below. The limit is that total minus
  // the list's visible height, and never below 0.
  const double limit =
      std::max(0.0, 68.0 * window.app().snapshot().commits.size() + 8 - list.height());
  ASSERT_GT(limit, 3 * line);
  EXPECT_DOUBLE_EQ(window.app().history_scroll(), 3 * line);  // three lines a notch
  // Pixel deltas are checked without settling, so they land at once. Any overshoot is clamped to
  // the limit, and a huge negative delta clamps to 0.
  window.send(varo_ui::WheelScrolled{in_list, 0, 100000, varo_ui::WheelUnit::Pixels});
  EXPECT_DOUBLE_EQ(window.app().history_scroll(), limit);
  window.send(varo_ui::WheelScrolled{in_list, 0, -1e9, varo_ui::WheelUnit::Pixels});
  EXPECT_DOUBLE_EQ(window.app().history_scroll(), 0);
  const auto in_details = centre(*window.memory().commit_details);
  // The wheel scrolls only the region under the pointer. The details area goes to its own limit
  // while the history list stays at 0.
  window.send(varo_ui::WheelScrolled{in_details, 0, 1e6, varo_ui::WheelUnit::Pixels});
  const auto details =
      main_window::scrolling::area_of(window.memory(), ScrollRegion::CommitDetails);
  ASSERT_TRUE(details);
  EXPECT_DOUBLE_EQ(window.app().details_scroll(), details->limit());  // no blank space below
  EXPECT_DOUBLE_EQ(window.app().history_scroll(), 0);

  window.key(varo_ui::Key::Character, U'1');
  const auto in_list_changes = centre(*window.memory().changes_list);
  // In Changes the file list clamps at its area's limit too.
  window.send(varo_ui::WheelScrolled{in_list_changes, 0, 5000, varo_ui::WheelUnit::Pixels});
  const auto changes = main_window::scrolling::area_of(window.memory(), ScrollRegion::ChangesList);
  ASSERT_TRUE(changes);
  EXPECT_DOUBLE_EQ(window.memory().changes_scroll, changes->limit());
  const auto in_diff = centre(*window.memory().diff_view);
  window.send(varo_ui::WheelScrolled{in_diff, 0, 1e6, varo_ui::WheelUnit::Pixels});
  const auto selected = main_window::selected_file(window.app());
  ASSERT_TRUE(selected.diff);
  // The diff's limit comes from its line count and the content height, both passed to
  // diff_scroll_limit.
  EXPECT_DOUBLE_EQ(window.app().diff_scroll(), diff_scroll_limit(selected.diff->lines.size(),
                                                                 window.memory().content.height()));
}

// In History the page keys move the selected commit and the list follows it; the scrollbar's
// thumb moves the list alone.
TEST_F(MainWindow, PageKeysMoveHistorysSelectionAndTheScrollbarItsList) {
  WindowDriver window(sample_app(), 1280, 400);
  window.key(varo_ui::Key::Character, U'2');
  // The pointer rests over the list before the page keys are pressed.
  window.send(varo_ui::PointerMoved{centre(*window.memory().history_list)});
  const auto list = main_window::scrolling::area_of(window.memory(), ScrollRegion::History);
  ASSERT_TRUE(list && list->limit() > 0);
  const std::size_t last = window.app().history().commits().size() - 1;
  // End selects the last commit, and the list scrolls so it is in view.
  window.key(varo_ui::Key::End);
  settle_scrolling(window);
  EXPECT_EQ(window.app().selected_commit(), last);
  EXPECT_GT(window.app().history_scroll(), 0);
  // PageUp moves the selection up from the last commit, and PageDown moves it down from the first.
  window.key(varo_ui::Key::PageUp);
  EXPECT_LT(window.app().selected_commit(), last);
  window.key(varo_ui::Key::Home);
  settle_scrolling(window);
  EXPECT_EQ(window.app().selected_commit(), 0u);
  EXPECT_DOUBLE_EQ(window.app().history_scroll(), 0);
  // Home has already returned the selection to 0 and the scroll to 0, so any PageDown move shows
  // as an index above 0.
  window.key(varo_ui::Key::PageDown);
  EXPECT_GT(window.app().selected_commit(), 0u);
  window.key(varo_ui::Key::Home);
  settle_scrolling(window);

  // The thumb follows the pointer that holds it, and stops at the content's end.
  const auto thumb =
      main_window::scrolling::area_of(window.memory(), ScrollRegion::History)->thumb();
  ASSERT_TRUE(thumb);
  // The thumb's rect is taken after Home has settled, so grab is the thumb's centre at scroll 0.
  const varo_ui::Point grab = centre(*thumb);
  window.send(varo_ui::PointerMoved{grab});
  // The press lands on the thumb. Dragging 40 pixels down scrolls the list, and dragging 5000 down
  // stops at the area's limit.
  window.send(varo_ui::PointerPressed{grab, varo_ui::PointerButton::Left, 1, {}});
  window.send(varo_ui::PointerMoved{{grab.x, grab.y + 40}});
  EXPECT_GT(window.app().history_scroll(), 0);
  window.send(varo_ui::PointerMoved{{grab.x, grab.y + 5000}});
  EXPECT_DOUBLE_EQ(window.app().history_scroll(), list->limit());
  window.send(varo_ui::PointerReleased{{grab.x, grab.y + 5000}, varo_ui::PointerButton::Left, {}});
  // The release lands over the list, yet a thumb drag leaves the selected commit at 0.
  EXPECT_EQ(window.app().selected_commit(), 0u);  // the drag selected nothing
}

TEST_F(MainWindow, ArrowKeysKeepTheSelectedCommitInView) {
  WindowDriver window(sample_app(), 1280, 300);
  window.key(varo_ui::Key::Character, U'2');
  const std::size_t last = window.app().snapshot().commits.size() - 1;
  // The driver presses Down until the last commit is selected in a 300-high window, where not all
  // rows fit.
  for (std::size_t i = 0; i < last; ++i) window.key(varo_ui::Key::Down);
  settle_scrolling(window);
  const Rect list = *window.memory().history_list;
  const Rect row = window.memory().history_rows[last];
  // The last row's rect must lie wholly inside the list.
  EXPECT_GE(row.y0, list.y0);
  EXPECT_LE(row.y1, list.y1);
  // Walking back up to the first commit scrolls the list back to 0.
  for (std::size_t i = 0; i < last; ++i) window.key(varo_ui::Key::Up);
  settle_scrolling(window);
  EXPECT_DOUBLE_EQ(window.app().history_scroll(), 0);
}

TEST_F(MainWindow, ChoosingAChangedFileOfACommitShowsItsDiff) {
  WindowDriver window(sample_app());
  window.key(varo_ui::Key::Character, U'2');
  window.frame();
  ASSERT_TRUE(window.app().selected_commit_changes());
  // After the frame the details list this commit's files, and no file is chosen yet, so no diff
  // view is drawn.
  const auto rows = window.memory().commit_file_rows;
  ASSERT_EQ(rows.size(), 1u);  // the sample's newest commit adds one file
  EXPECT_FALSE(window.memory().commit_diff_view);
  // Choosing the file shows the recorded diff. It has no hunk controls, since a commit's diff
  // cannot be staged or discarded.
  window.click(centre(rows[0]).x, centre(rows[0]).y);
  EXPECT_EQ(window.app().selected_commit_file(), 0u);
  ASSERT_TRUE(window.memory().commit_diff_view);
  EXPECT_TRUE(window.memory().hunk_controls.empty());  // a recorded diff is read only
  // The chosen row's centre stays inside the details area once scrolling settles.
  settle_scrolling(window);
  const Rect details = *window.memory().commit_details;
  const Rect row = window.memory().commit_file_rows[0];
  EXPECT_TRUE(details.contains(centre(row)));  // the chosen row stays in view over the diff
  // Clicking the chosen row again clears the choice and removes the diff view.
  window.click(centre(window.memory().commit_file_rows[0]).x,
               centre(window.memory().commit_file_rows[0]).y);
  EXPECT_EQ(window.app().selected_commit_file(), std::nullopt);
  EXPECT_FALSE(window.memory().commit_diff_view);
}

TEST_F(MainWindow, RemoteProgressShowsNumbersAndCancelStopsTheJob) {
  WindowDriver window(sample_app());
  // The sender stays in scope for the whole test, and nothing is sent on it. The job only waits on
  // the receiver.
  auto [sender, receiver] = make_result_channel();
  auto control = std::make_shared<TransferControl>();
  // The job is installed straight into the app, so a frame is needed before the status line and
  // the cancel button appear.
  window.app().remote_job().emplace(
      RemoteJob{std::move(receiver), std::nullopt, std::nullopt, false, {}, control});
  window.frame();
  EXPECT_EQ(main_window::status_line(window.app()).text,
            window.app().localized(RemoteText::Running));
  ASSERT_TRUE(window.memory().cancel_remote_button);

  // 1,234 of 5,000 objects received. 3355443 bytes / 1048576 ≈ 3.2, shown in MiB with grouped
  // thousands.
  control->publish({TransferProgress::Direction::Receiving, 1234, 0, 5000, 3355443, 0});
  window.frame();
  EXPECT_EQ(main_window::status_line(window.app()).text,
            "Receiving objects \u2014 1,234 / 5,000 \u00b7 3.2 MiB");
  auto context = window.state().event_context();
  // The cancel semantic action marks a cancel request on the job's control.
  EXPECT_TRUE(window.app().perform_semantic_action("git.cancel-remote",
                                                   varo_ui::SemanticAction::activate(), context));
  EXPECT_TRUE(control->cancel_requested());

  // A click on the button asks the same.
  auto second = std::make_shared<TransferControl>();
  // A second control is swapped in, so the click that follows is proven to reach the current
  // control rather than the first one.
  window.app().remote_job()->control = second;
  window.frame();
  const auto at = centre(*window.memory().cancel_remote_button);
  window.click(at.x, at.y);
  EXPECT_TRUE(second->cancel_requested());

  // With the job gone, the next frame draws no cancel button.
  window.app().remote_job().reset();
  window.frame();
  EXPECT_FALSE(window.memory().cancel_remote_button);
}

TEST_F(MainWindow, WhileARemoteJobRunsClicksThatChangeTheRepositoryAreRefused) {
  WindowDriver window(sample_app());
  // This job has no control at all. It is enough to make the app treat a remote job as running.
  auto [sender, receiver] = make_result_channel();
  window.app().remote_job().emplace(
      RemoteJob{std::move(receiver), std::nullopt, std::nullopt, false, {}, nullptr});
  window.frame();
  const std::string running = window.app().localized(RemoteText::Running);
  EXPECT_EQ(main_window::status_line(window.app()).text, running);
  EXPECT_EQ(window.app().accessibility().description, running);
  const RepoSnapshot before = window.app().snapshot();

  // The lambda returns a matching control's centre. When none matches it records a failure and
  // returns (−1, −1), so the test continues.
  auto find = [&](ChangesControlKind kind, ChangeArea area, std::size_t index) {
    for (const auto& c : window.memory().changes_controls) {
      if (c.kind == kind && c.area == area && c.index == index) return centre(c.rect);
    }
    ADD_FAILURE() << "no control";
    return varo_ui::Point{-1, -1};
  };
  // Staging a file is refused: the snapshot is unchanged and the status shows the Busy text.
  const auto toggle = find(ChangesControlKind::Toggle, ChangeArea::Unstaged, 0);
  window.click(toggle.x, toggle.y);
  EXPECT_EQ(window.app().snapshot(), before);
  EXPECT_EQ(window.app().status_message(), window.app().localized(RemoteText::Busy));
  // Stage-all is refused the same way.
  const auto stage_all = find(ChangesControlKind::StageAll, ChangeArea::Untracked, 0);
  window.click(stage_all.x, stage_all.y);
  EXPECT_EQ(window.app().snapshot(), before);

  // Opening a file and typing a message still work.
  const auto open = find(ChangesControlKind::Open, ChangeArea::Unstaged, 1);
  // Opening a file only changes the selection, so it still works during the job. A hunk button
  // click still leaves the snapshot as it was.
  window.click(open.x, open.y);
  EXPECT_EQ(window.app().selected_change(), (SelectedChange{ChangeArea::Unstaged, 1}));
  ASSERT_FALSE(window.memory().hunk_controls.empty());
  const auto hunk = centre(window.memory().hunk_controls.front().rect);
  window.click(hunk.x, hunk.y);
  EXPECT_EQ(window.app().snapshot(), before);

  window.key(varo_ui::Key::Character, U'3');
  const auto& controls = window.memory().branches_controls;
  const auto checkout = std::find_if(controls.begin(), controls.end(), [](const auto& c) {
    return c.action == BranchesAction::Checkout;
  });
  ASSERT_NE(checkout, controls.end());
  // The status is cleared first, so the Busy text checked below can only come from the checkout
  // attempt.
  window.app().set_status_message(std::nullopt);
  const auto at = centre(checkout->rect);
  // A double click on a branch's checkout row is refused with Busy as well.
  window.double_click(at.x, at.y);
  EXPECT_EQ(window.app().status_message(), window.app().localized(RemoteText::Busy));
  EXPECT_EQ(window.app().snapshot(), before);
}

TEST_F(MainWindow, DiscardFileOnARealRepositoryNeedsTwoClicksAndNeverShowsForStagedFiles) {
  // a.txt is staged and b.txt changed but unstaged, so each area has exactly one file.
  testing::TempRepo repo;
  repo.write("a.txt", "one\n");
  repo.write("b.txt", "two\n");
  repo.git({"add", "."});
  repo.git({"commit", "-q", "-m", "start"});
  repo.write("a.txt", "one changed\n");
  repo.git({"add", "a.txt"});
  repo.write("b.txt", "two changed\n");
  // A real repository path lets the app write changes. The demo app has no path, which is why it
  // offers no discard button.
  auto snapshot = load_snapshot(repo.str());
  ASSERT_TRUE(snapshot);
  auto app = std::make_unique<GitClientApp>(std::move(*snapshot));
  app->set_repository_path(repo.str());
  WindowDriver window(std::move(app));
  EXPECT_EQ(window.app().selected_change(), (SelectedChange{ChangeArea::Staged, 0}));
  EXPECT_FALSE(window.memory().discard_button);

  window.key(varo_ui::Key::Down);
  EXPECT_EQ(window.app().selected_change(), (SelectedChange{ChangeArea::Unstaged, 0}));
  ASSERT_TRUE(window.memory().discard_button);
  // The plain button is its label at 11.5 points plus 20 pixels wide, and spans y 62 to 86, 6 and
  // 30 below the content top at 56.
  const Rect plain = *window.memory().discard_button;
  EXPECT_NEAR(plain.width(), window.canvas().text().measure("Discard file", 11.5) + 20, 1e-9);
  EXPECT_EQ(plain.y0, 56 + 6);
  EXPECT_EQ(plain.y1, 56 + 30);
  const auto theme = window.state().app().theme();
  // A pixel just inside the left edge carries the plain background colour.
  EXPECT_TRUE(testing::near(window.canvas().at(plain.x0 + 3, plain.y0 + 12),
                            varo_ui::Colors::lift(theme, 0.72)));

  // The first click only arms the discard. The label gains a question mark and takes the
  // deleted-status colour, while the file stays as it was.
  window.click(centre(plain).x, centre(plain).y);
  EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::discard_file());
  const Rect armed = *window.memory().discard_button;
  EXPECT_NEAR(armed.width(), window.canvas().text().measure("Discard file?", 11.5) + 20, 1e-9);
  // The armed button keeps its right edge, so the wider label grows it to the left.
  EXPECT_EQ(armed.x1, plain.x1);
  EXPECT_TRUE(testing::near(window.canvas().at(armed.x0 + 3, armed.y0 + 12), theme.status_deleted));
  EXPECT_EQ(repo.read("b.txt"), "two changed\n");

  // Anything else in between disarms it.
  window.key(varo_ui::Key::Character, U'2');
  window.key(varo_ui::Key::Character, U'1');
  EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::none());
  window.key(varo_ui::Key::Down);
  ASSERT_TRUE(window.memory().discard_button);
  // The disarmed button is back at its plain rect, so these two clicks arm and then confirm.
  window.click(centre(plain).x, centre(plain).y);
  window.click(centre(plain).x, centre(plain).y);
  // b.txt returns to its committed text, and a.txt stays the only staged file.
  EXPECT_EQ(repo.read("b.txt"), "two\n");
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "a.txt\n");
}

// The Discard button acts on the hunk it was drawn for: a change made outside since then is
// kept, and when the drawn hunk itself changed nothing is written and the diff is read afresh.
TEST_F(MainWindow, HunkButtonsActOnTheHunkOnScreenOrOnNothing) {
  // numbered({}) is the committed base; the listed numbers are passed to testing::numbered_lines
  // as changed lines.
  auto numbered = [](std::initializer_list<int> changed) {
    return testing::numbered_lines(200, changed);
  };
  // Both cases run against a fresh repository each.
  for (const bool hunk_itself_changed : {false, true}) {
    SCOPED_TRACE(hunk_itself_changed);
    testing::TempRepo repo;
    repo.commit_file("n.txt", numbered({}), "start");
    repo.write("n.txt", numbered({150}));
    auto snapshot = load_snapshot(repo.str());
    ASSERT_TRUE(snapshot);
    auto app = std::make_unique<GitClientApp>(std::move(*snapshot));
    app->set_repository_path(repo.str());
    WindowDriver window(std::move(app));
    ASSERT_EQ(window.memory().hunk_controls.size(), 2u);
    // The control is copied before the disk changes, so it still describes the hunk on screen.
    const HunkControl discard = window.memory().hunk_controls[1];
    ASSERT_EQ(discard.kind, HunkControlKind::Discard);

    const std::string outside = hunk_itself_changed ? numbered({149, 150}) : numbered({30, 150});
    repo.write("n.txt", outside);
    // Two clicks arm and then confirm the hunk discard.
    window.click(centre(discard.rect).x, centre(discard.rect).y);
    window.click(centre(discard.rect).x, centre(discard.rect).y);
    // When the drawn hunk changed, nothing is written. The diff is read afresh and shows the two
    // changed lines as added.
    if (hunk_itself_changed) {
      EXPECT_EQ(repo.read("n.txt"), outside);
      EXPECT_EQ(window.app().status_message(), "n.txt changed on disk; its diff was refreshed");
      const auto* shown = main_window::selected_file(window.app()).diff;
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(shown->added_count(), 2u);
    } else {
      EXPECT_EQ(repo.read("n.txt"), numbered({30}));
      EXPECT_EQ(window.app().status_message(), std::nullopt);
    }
  }
}

TEST_F(MainWindow, StatusLineTexts) {
  // The singular form is used only for exactly one change; zero is plural.
  EXPECT_EQ(main_window::pending_changes_text(0), "0 pending changes");
  EXPECT_EQ(main_window::pending_changes_text(1), "1 pending change");
  EXPECT_EQ(main_window::pending_changes_text(7), "7 pending changes");
  WindowDriver window(sample_app());
  const auto& s = window.app().snapshot();
  // With no status message, the status line counts staged, unstaged and untracked files together.
  EXPECT_EQ(
      main_window::status_line(window.app()).text,
      main_window::pending_changes_text(s.staged.size() + s.unstaged.size() + s.untracked.size()));
  // A set status message replaces the count and is flagged as an error.
  window.app().set_status_message("something failed");
  EXPECT_EQ(main_window::status_line(window.app()).text, "something failed");
  EXPECT_TRUE(main_window::status_line(window.app()).is_error);
}

TEST_F(MainWindow, AccessibilityTreeNamesTheDrawnControls) {
  WindowDriver window(sample_app());
  const auto root = window.app().accessibility();
  EXPECT_EQ(root.label, "Git Client");
  EXPECT_EQ(root.description, "Repository changes, history, branches and remotes");
  const auto bindings = varo_ui::widget::semantic_action_bindings(root);
  auto has = [&](std::string_view id) {
    return varo_ui::widget::find_binding(bindings, id) != nullptr;
  };
  EXPECT_TRUE(has("git.screen.changes"));
  EXPECT_TRUE(has("git.screen.branches"));
  EXPECT_TRUE(has("git.diff-layout"));
  EXPECT_TRUE(has("git.syntax-highlight"));
  EXPECT_TRUE(has("git.commit-message"));
  // At the driver's default size no navigation toggle binding is present.
  EXPECT_FALSE(has("git.navigation-toggle"));
  const auto& s = window.app().snapshot();
  // Change bindings are named by area and path. The open label appends the kind's badge.
  const std::string open_id = "git.change.open:Staged:" + s.staged[0].path;
  ASSERT_TRUE(has(open_id));
  EXPECT_EQ(varo_ui::widget::find_binding(bindings, open_id)->label,
            "Open " + s.staged[0].path + " diff, " + change_kind_badge(s.staged[0].kind));
  EXPECT_TRUE(has("git.change.Unstage:Staged:" + s.staged[0].path));
  EXPECT_TRUE(has("git.changes.unstage-all:Staged"));
  EXPECT_EQ(varo_ui::widget::find_binding(bindings, "git.screen.history")->group,
            "Repository view");

  // Performing a tab's control switches the screen like a click.
  auto context = window.state().event_context();
  // Activating a tab's semantic control switches the screen. After a frame the Branches bindings
  // include push, and the Changes file bindings are gone.
  EXPECT_TRUE(window.app().perform_semantic_action("git.screen.branches",
                                                   varo_ui::SemanticAction::activate(), context));
  EXPECT_EQ(window.app().screen(), Screen::Branches);
  window.frame();
  const auto branches = varo_ui::widget::semantic_action_bindings(window.app().accessibility());
  EXPECT_NE(varo_ui::widget::find_binding(branches, "git.remote.push"), nullptr);
  EXPECT_EQ(varo_ui::widget::find_binding(branches, "git.change.open:Staged:" + s.staged[0].path),
            nullptr);

  // Text actions reach the commit box, which takes the focus.
  window.app().perform_semantic_action("git.screen.changes", varo_ui::SemanticAction::activate(),
                                       context);
  // A frame redraws Changes so the commit box binding exists again before its set_value action is
  // performed.
  window.frame();
  // Setting the value replaces the commit text and also moves focus into the box.
  EXPECT_TRUE(window.app().perform_semantic_action(
      "git.commit-message", varo_ui::SemanticAction::set_value("from a reader"), context));
  EXPECT_EQ(window.app().commit_input().text(), "from a reader");
  EXPECT_EQ(window.app().focus(), FocusedInput::CommitMessage);
}

TEST_F(MainWindow, AccessibilityOfALongHistoryNamesTheRowsInViewWithTheirPlace) {
  RepoSnapshot s = sample_snapshot();
  // A long generated history is installed before the window is built.
  s.commits = generated_history(2000, 3);
  WindowDriver window(std::make_unique<GitClientApp>(s));
  window.app().set_screen(Screen::History);
  // Scrolling by 1500 row heights puts commit 1500 first in view.
  window.app().set_history_scroll(HISTORY_ROW_HEIGHT * 1500);
  window.frame();
  const auto bindings = varo_ui::widget::semantic_action_bindings(window.app().accessibility());
  std::vector<std::string> rows;
  for (const auto& b : bindings) {
    // List items are collected in binding order, so the first id is the topmost visible row.
    if (b.role == varo_ui::AccessRole::ListItem) rows.push_back(b.id);
  }
  // Rows 1500 onwards, as many as the list shows: not the 2,000 it holds.
  ASSERT_FALSE(rows.empty());
  // Fewer than 14 row bindings exist: only rows in view are named, not all 2000.
  EXPECT_LT(rows.size(), 14u);
  EXPECT_EQ(rows.front(), "git.commit:" + s.commits[1500].id);
  // std::function lets the lambda call itself while walking the tree depth first.
  std::function<const varo_ui::AccessNode*(const varo_ui::AccessNode&)> find =
      [&](const varo_ui::AccessNode& node) -> const varo_ui::AccessNode* {
    if (node.id == rows.front()) return &node;
    for (const auto& child : node.children) {
      if (const auto* found = find(child)) return found;
    }
    return nullptr;
  };
  const auto root = window.app().accessibility();
  const auto* row = find(root);
  ASSERT_NE(row, nullptr);
  // Positions are one-based: index 1500 is "Commit 1501 of 2000".
  EXPECT_EQ(row->description, "Commit 1501 of 2000");
  EXPECT_EQ(row->label, s.commits[1500].summary + " by " + s.commits[1500].author_name + ", " +
                            s.commits[1500].relative_time);

  auto context = window.state().event_context();
  // Activating a visible row's binding selects that commit.
  EXPECT_TRUE(window.app().perform_semantic_action("git.commit:" + s.commits[1502].id,
                                                   varo_ui::SemanticAction::activate(), context));
  EXPECT_EQ(window.app().selected_commit(), 1502u);
}

TEST_F(MainWindow, SemanticControlsOfHunksCommitsAndBranches) {
  WindowDriver window(sample_app());
  const auto& s = window.app().snapshot();
  for (std::size_t i = 0; i < s.staged.size(); ++i) window.key(varo_ui::Key::Down);
  const auto selected = main_window::selected_file(window.app());
  ASSERT_EQ(selected.area, ChangeArea::Unstaged);
  ASSERT_TRUE(selected.diff);
  auto bindings = varo_ui::widget::semantic_action_bindings(window.app().accessibility());
  const DiffHunk& first = selected.diff->hunks.front();
  // Hunk labels quote the diff line at the hunk's line_start, its header.
  const std::string header = selected.diff->lines[first.line_start].text;
  // Hunk ids combine the hunk index with the action.
  const auto* stage = varo_ui::widget::find_binding(bindings, "git.hunk:0:stage");
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(stage->label, "Stage hunk '" + header + "'");
  const auto* discard = varo_ui::widget::find_binding(bindings, "git.hunk:0:discard");
  ASSERT_NE(discard, nullptr);
  EXPECT_EQ(discard->label, "Discard hunk '" + header + "'");
  EXPECT_EQ(varo_ui::widget::find_binding(bindings, "git.discard-file"), nullptr);  // the demo

  // Performing the discard arms it, like a first click.
  auto context = window.state().event_context();
  // A semantic discard only arms the confirmation for hunk 0, just as a first click does.
  EXPECT_TRUE(window.app().perform_semantic_action("git.hunk:0:discard",
                                                   varo_ui::SemanticAction::activate(), context));
  EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::discard_hunk(0));

  window.key(varo_ui::Key::Character, U'2');
  bindings = varo_ui::widget::semantic_action_bindings(window.app().accessibility());
  const CommitInfo& top = s.commits.front();
  const auto* commit = varo_ui::widget::find_binding(bindings, "git.commit:" + top.id);
  ASSERT_NE(commit, nullptr);
  EXPECT_EQ(commit->label, top.summary + " by " + top.author_name + ", " + top.relative_time);
  // Commit bindings use the commit id, and activating one selects it.
  EXPECT_TRUE(window.app().perform_semantic_action("git.commit:" + s.commits[2].id,
                                                   varo_ui::SemanticAction::activate(), context));
  EXPECT_EQ(window.app().selected_commit(), 2u);

  window.key(varo_ui::Key::Character, U'3');
  bindings = varo_ui::widget::semantic_action_bindings(window.app().accessibility());
  for (const BranchInfo& b : s.branches) {
    // Branch bindings are named after the branch.
    const auto* checkout = varo_ui::widget::find_binding(bindings, "git.branch.checkout:" + b.name);
    const auto* remove = varo_ui::widget::find_binding(bindings, "git.branch.delete:" + b.name);
    // Checkout is offered for every branch but HEAD, and delete only for local branches that are
    // not HEAD.
    EXPECT_EQ(checkout != nullptr, !b.is_head) << b.name;
    EXPECT_EQ(remove != nullptr, !b.is_head && !b.is_remote) << b.name;
    if (checkout) {
      EXPECT_EQ(checkout->label, "Check out " + b.name);
    }
    if (remove) {
      EXPECT_EQ(remove->label, "Delete " + b.name);
    }
  }
  // Every stash in the snapshot must have an apply binding labelled with its index.
  for (const StashInfo& st : s.stashes) {
    const auto* apply =
        varo_ui::widget::find_binding(bindings, "git.stash.apply:" + std::to_string(st.index));
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(apply->label, "Apply stash " + std::to_string(st.index));
  }
  EXPECT_EQ(varo_ui::widget::find_binding(bindings, "git.remote.fetch")->label,
            "Fetch from remote");
  EXPECT_EQ(varo_ui::widget::find_binding(bindings, "git.remote.pull")->label, "Pull from remote");
  EXPECT_EQ(varo_ui::widget::find_binding(bindings, "git.remote.push")->label, "Push to remote");
  // No branch box in the demonstration repository.
  EXPECT_EQ(varo_ui::widget::find_binding(bindings, "git.new-branch-name"), nullptr);
}

TEST_F(MainWindow, HoveringTheBranchesHeaderButtons) {
  WindowDriver window(sample_app());
  window.key(varo_ui::Key::Character, U'3');
  const auto& controls = window.memory().branches_controls;
  ASSERT_GE(controls.size(), 3u);
  // This test treats the third branches control as the Push header button.
  const auto push = centre(controls[2].rect);
  window.send(varo_ui::PointerMoved{push});
  EXPECT_EQ(window.app().hovered_remote_button(), RemoteButton::Push);
  // A branch row is no header button.
  const auto row = std::find_if(controls.begin(), controls.end(), [](const BranchesControl& c) {
    return c.action == BranchesAction::Checkout;
  });
  ASSERT_NE(row, controls.end());
  // Hovering a checkout row clears the header hover to nullopt.
  window.send(varo_ui::PointerMoved{centre(row->rect)});
  EXPECT_EQ(window.app().hovered_remote_button(), std::nullopt);
}

TEST_F(MainWindow, EmptyState) {
  auto app = sample_app();
  app->set_no_repository(true);
  WindowDriver window(std::move(app), 1280, 800);
  ASSERT_TRUE(window.memory().open_button);
  // The empty-state card is 520 wide and centred in the 1280 window: 640 − 260 = 380.
  const double card = 520;
  const double left = 640 - card / 2;
  // The card's field row starts at 0.3 × 800 = 240, plus 64 + 30 + 40, so at 374.
  const double top = 0.3 * 800 + 64 + 30 + 40;
  // The path field ends 102 short of the card's right edge at 798. The open button takes the last
  // 92 from 808 to 900, leaving a 10-pixel gap.
  EXPECT_EQ(*window.memory().path_input, (Rect{left, top, left + card - 102, top + 40}));
  EXPECT_EQ(*window.memory().open_button, (Rect{left + card - 92, top, left + card, top + 40}));
  const auto root = window.app().accessibility();
  EXPECT_EQ(root.description, "Open a repository");
  const auto bindings = varo_ui::widget::semantic_action_bindings(root);
  EXPECT_NE(varo_ui::widget::find_binding(bindings, "git.open-path"), nullptr);
  EXPECT_NE(varo_ui::widget::find_binding(bindings, "git.open-repository"), nullptr);

  const auto field = centre(*window.memory().path_input);
  window.click(field.x, field.y);
  EXPECT_EQ(window.app().focus(), FocusedInput::RepositoryPath);
  window.type("/nonexistent/place");
  // The driver types '2' while the path field has focus, so it becomes part of the path and does
  // not switch screens.
  window.key(varo_ui::Key::Character, U'2');  // typed, not a screen switch
  // Enter tries to open the typed path. A path with no repository gives a status message, and the
  // window stays in the empty state.
  window.key(varo_ui::Key::Enter);
  EXPECT_EQ(window.app().status_message(), "No git repository at /nonexistent/place");
  EXPECT_TRUE(window.app().no_repository());
}

}  // namespace
}  // namespace git_client
