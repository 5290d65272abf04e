/*
 * Tests the main window's keys and clicks against temporary real git repositories. Each test
 * builds a repository, loads its snapshot into a GitClientApp through app_of, and drives a
 * WindowDriver with key presses, clicks, resizes and view settings. It then checks the effects
 * with git commands, the app's state, the layout memory the last frame recorded, and canvas
 * pixels. Small helpers select a file by path, send a raw key, store view settings and find a
 * button on the branches screen.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/window/window_keys.hpp"
#include "app/window/window_texts.hpp"
#include "repository/load_snapshot.hpp"
#include "testing/temp_repo.hpp"
#include "views/history_panel.hpp"
#include "window_test_support.hpp"

namespace git_client {
namespace {

using testing::centre;
using testing::WindowDriver;
using varo_ui::Key;
using varo_ui::Rect;

// The fixture only keeps a WindowEnvironment alive for the length of each test.
class WindowKeys : public ::testing::Test {
 protected:
  testing::WindowEnvironment environment_;
};

std::unique_ptr<GitClientApp> app_of(const testing::TempRepo& repo) {
  auto snapshot = load_snapshot(repo.str());
  // Checked with EXPECT rather than ASSERT, because this helper returns a value; a failed load
  // still yields an app over an empty snapshot.
  EXPECT_TRUE(snapshot);
  auto app = std::make_unique<GitClientApp>(std::move(snapshot).value_or(RepoSnapshot{}));
  app->set_repository_path(repo.str());
  return app;
}

// 200 numbered lines, those in `changed` marked.
std::string numbered(std::initializer_list<int> changed) {
  std::string text;
  for (int i = 1; i <= 200; ++i) {
    bool mark = false;
    for (int c : changed) mark = mark || c == i;
    text += "line " + std::to_string(i) + (mark ? " changed" : "") + "\n";
  }
  return text;
}

void press(WindowDriver& window, Key key, bool shift = false, bool ctrl = false) {
  // Modifiers are listed shift then ctrl. The key goes through send() only, and no frame is drawn
  // here.
  window.send(varo_ui::KeyPressed{key, 0, {shift, ctrl, false, false}, false});
}

void select_file(WindowDriver& window, ChangeArea area, const std::string& path) {
  const auto& s = window.app().snapshot();
  // Any area other than Staged or Unstaged reads the untracked list.
  const auto& list = area == ChangeArea::Staged     ? s.staged
                     : area == ChangeArea::Unstaged ? s.unstaged
                                                    : s.untracked;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].path == path) {
      // Selects by index within that area's list, then draws a frame so the diff and its layout
      // match the selection.
      window.app().select_change(SelectedChange{area, i});
      window.frame();
      return;
    }
  }
  // FAIL returns only from this helper; the calling test goes on and records the failure.
  FAIL() << path << " is not listed";
}

// The settings as the palette's toggles store them; the next frame reads them.
void use_settings(WindowDriver& window, const ViewSettings& settings) {
  // Writes into the state store as the palette's toggles do; nothing changes until the frame reads
  // it.
  write_view_settings(window.state().store().edit(), settings);
  window.frame();
}

std::string cached_names(const testing::TempRepo& repo) {
  return repo.git({"diff", "--cached", "--name-only"});
}

TEST_F(WindowKeys, HunkKeysActOnTheCurrentHunkAndNextPreviousMoveIt) {
  testing::TempRepo repo;
  repo.commit_file("n.txt", numbered({}), "start");
  repo.write("n.txt", numbered({10, 100, 190}));
  WindowDriver window(app_of(repo));
  select_file(window, ChangeArea::Unstaged, "n.txt");
  EXPECT_EQ(main_window::keys::current_hunk(window.app()), 0u);
  window.key(Key::Character, U'n');
  window.key(Key::Character, U'n');
  EXPECT_EQ(main_window::keys::current_hunk(window.app()), 2u);
  window.key(Key::Character, U'p');
  EXPECT_EQ(main_window::keys::current_hunk(window.app()), 1u);
  // "u" does nothing to a file that is not staged.
  window.key(Key::Character, U'u');
  EXPECT_EQ(cached_names(repo), "");
  window.key(Key::Character, U's');
  const std::string staged = repo.git({"diff", "--cached", "-U0"});
  EXPECT_NE(staged.find("+line 100 changed"), std::string::npos) << staged;
  EXPECT_EQ(staged.find("+line 10 changed"), std::string::npos) << staged;
  EXPECT_EQ(staged.find("+line 190 changed"), std::string::npos) << staged;

  // The diff now holds the hunks of lines 10 and 190: the current one is still the second.
  select_file(window, ChangeArea::Unstaged, "n.txt");
  EXPECT_EQ(main_window::keys::current_hunk(window.app()), 1u);
  // Once the diff scrolls, the hunk at the top is current again (a short window, so that the
  // diff has room to scroll).
  window.resize(1280, 300);
  window.frame();
  // Scrolls four 18-pixel rows down, past the first hunk's start, so current_hunk follows the
  // scroll rather than the earlier n/p moves.
  window.app().set_diff_scroll(18 * 4);
  window.frame();
  EXPECT_EQ(main_window::keys::current_hunk(window.app()), 0u);
  window.app().set_diff_scroll(0);
  // Restores the scroll and the window size for the checks that follow.
  window.resize(1280, 800);

  // "s" on the staged file does nothing; "u" takes its one hunk out of the index.
  select_file(window, ChangeArea::Staged, "n.txt");
  window.key(Key::Character, U's');
  EXPECT_EQ(cached_names(repo), "n.txt\n");
  window.key(Key::Character, U'u');
  EXPECT_EQ(cached_names(repo), "");
  // Unstaging touches only the index; the working file keeps all three changes.
  EXPECT_EQ(repo.read("n.txt"), numbered({10, 100, 190}));
}

TEST_F(WindowKeys, SpaceAndEnterStageAndUnstageTheSelectedFile) {
  testing::TempRepo repo;
  repo.commit_file("a.txt", "a\n", "start");
  repo.write("a.txt", "changed\n");
  repo.write("new.txt", "new\n");
  WindowDriver window(app_of(repo));
  select_file(window, ChangeArea::Unstaged, "a.txt");
  // Space stages an unstaged file, Enter stages an untracked one, and Space on a staged file
  // unstages it.
  window.key(Key::Character, U' ');
  EXPECT_EQ(cached_names(repo), "a.txt\n");
  select_file(window, ChangeArea::Untracked, "new.txt");
  window.key(Key::Enter);
  EXPECT_EQ(cached_names(repo), "a.txt\nnew.txt\n");
  select_file(window, ChangeArea::Staged, "a.txt");
  window.key(Key::Character, U' ');
  EXPECT_EQ(cached_names(repo), "new.txt\n");

  // With the diff focused Space is no file key.
  select_file(window, ChangeArea::Staged, "new.txt");
  // Tab moves the keyboard from the file list to the diff.
  press(window, Key::Tab);
  EXPECT_EQ(window.memory().changes_focus, ChangesFocus::Diff);
  window.key(Key::Character, U' ');
  EXPECT_EQ(cached_names(repo), "new.txt\n");
}

bool palette_offers(GitClientApp& app, const std::string& label) {
  // Looks through the resource tree's action labels; false when there is no tree.
  const auto tree = app.resource_tree();
  if (!tree) return false;
  for (const auto& action : tree->actions()) {
    if (action.label() == label) return true;
  }
  return false;
}

TEST_F(WindowKeys, CtrlZUndoesTheRepositorysLastActionAndCtrlShiftZRedoesIt) {
  testing::TempRepo repo;
  repo.commit_file("a.txt", "a\n", "start");
  repo.write("a.txt", "changed\n");
  WindowDriver window(app_of(repo));
  const varo_ui::KeyPressed undo{Key::Character, U'z', {false, true, false, false}, false};
  // Redo is Shift+Ctrl with an upper-case 'Z' character, as a keyboard reports it.
  const varo_ui::KeyPressed redo{Key::Character, U'Z', {true, true, false, false}, false};
  window.send(undo);
  EXPECT_EQ(window.app().status_message(), "Nothing to undo");

  select_file(window, ChangeArea::Unstaged, "a.txt");
  window.key(Key::Character, U' ');
  ASSERT_EQ(cached_names(repo), "a.txt\n");
  EXPECT_TRUE(palette_offers(window.app(), "Undo stage of a.txt"));
  window.send(undo);
  EXPECT_EQ(cached_names(repo), "");
  EXPECT_EQ(window.app().status_message(), "Undid stage of a.txt");
  EXPECT_TRUE(palette_offers(window.app(), "Redo stage of a.txt"));
  window.send(redo);
  EXPECT_EQ(cached_names(repo), "a.txt\n");

  // In a text box the keys belong to the text.
  window.key(Key::Character, U'c');
  ASSERT_EQ(window.app().focus(), FocusedInput::CommitMessage);
  window.send(undo);
  EXPECT_EQ(cached_names(repo), "a.txt\n");
}

// In History, Home, End, PageUp and PageDown move the selected commit (a list's height at a
// time for the pages), and the list follows it.
TEST_F(WindowKeys, HomeEndAndPageKeysMoveHistorysSelection) {
  testing::TempRepo repo;
  for (int i = 0; i < 40; ++i)
    repo.commit_file("f.txt", std::to_string(i) + "\n", "c" + std::to_string(i));
  WindowDriver window(app_of(repo));
  window.app().set_screen(Screen::History);
  window.frame();
  ASSERT_TRUE(window.memory().history_list);
  const std::size_t page =
      static_cast<std::size_t>(window.memory().history_list->height() / HISTORY_ROW_HEIGHT) - 1;
  press(window, Key::End);
  // The frame lets the list scroll to the last commit, which is why rows are drawn.
  window.frame();
  EXPECT_EQ(window.app().selected_commit(), 39u);
  EXPECT_FALSE(window.memory().history_rows.empty());
  press(window, Key::Home);
  EXPECT_EQ(window.app().selected_commit(), 0u);
  press(window, Key::PageDown);
  EXPECT_EQ(window.app().selected_commit(), page);
  press(window, Key::PageDown);
  // Two pages down, then one up, lands one page down.
  press(window, Key::PageUp);
  EXPECT_EQ(window.app().selected_commit(), page);
  press(window, Key::PageUp);
  press(window, Key::PageUp);
  // PageUp stops at the newest commit instead of going below zero.
  EXPECT_EQ(window.app().selected_commit(), 0u);
}

TEST_F(WindowKeys, TabCyclesFilesDiffAndCommitBoxAndCFocusesTheBox) {
  testing::TempRepo repo;
  repo.commit_file("a.txt", "a\n", "start");
  repo.write("a.txt", "changed\n");
  WindowDriver real(app_of(repo));
  auto& app = real.app();
  EXPECT_EQ(real.memory().changes_focus, ChangesFocus::Files);
  press(real, Key::Tab);
  EXPECT_EQ(real.memory().changes_focus, ChangesFocus::Diff);
  EXPECT_EQ(app.focus(), FocusedInput::None);
  press(real, Key::Tab);
  EXPECT_EQ(app.focus(), FocusedInput::CommitMessage);
  // Tab leaves the box (nothing typed into it), Shift+Tab comes back from the file list.
  press(real, Key::Tab);
  EXPECT_EQ(app.focus(), FocusedInput::None);
  EXPECT_EQ(real.memory().changes_focus, ChangesFocus::Files);
  EXPECT_EQ(app.commit_input().text(), "");
  press(real, Key::Tab, /*shift=*/true);
  EXPECT_EQ(app.focus(), FocusedInput::CommitMessage);
  press(real, Key::Tab, /*shift=*/true);
  EXPECT_EQ(real.memory().changes_focus, ChangesFocus::Diff);
  EXPECT_EQ(app.focus(), FocusedInput::None);

  // "c" focuses the box, its own text staying out; then every key of the screen is typed text.
  real.type("c");
  EXPECT_EQ(app.focus(), FocusedInput::CommitMessage);
  EXPECT_EQ(app.commit_input().text(), "");
  // Once the box has the keyboard, letters and digits that are shortcuts elsewhere are plain text:
  // nothing is staged and the screen stays on Changes.
  real.type("c s u n p 1 d");
  EXPECT_EQ(app.commit_input().text(), "c s u n p 1 d");
  EXPECT_EQ(cached_names(repo), "");
  EXPECT_EQ(app.screen(), Screen::Changes);

  // Clicks put the keyboard where they land.
  ASSERT_TRUE(real.memory().diff_view && real.memory().changes_list);
  real.click(centre(*real.memory().diff_view).x, centre(*real.memory().diff_view).y);
  EXPECT_EQ(real.memory().changes_focus, ChangesFocus::Diff);
  EXPECT_EQ(app.focus(), FocusedInput::None);
  const Rect list = *real.memory().changes_list;
  // A point 4 pixels inside the list's bottom-left corner.
  real.click(list.x0 + 4, list.y1 - 4);
  EXPECT_EQ(real.memory().changes_focus, ChangesFocus::Files);
}

TEST_F(WindowKeys, CtrlEnterCommitsFromAnywhereOnChanges) {
  testing::TempRepo repo;
  repo.commit_file("a.txt", "a\n", "start");
  repo.write("a.txt", "changed\n");
  repo.git({"add", "a.txt"});
  WindowDriver window(app_of(repo));
  window.app().commit_input().set_text("From the keyboard");
  // Not on another screen.
  window.key(Key::Character, U'2');
  press(window, Key::Enter, false, /*ctrl=*/true);
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "start\n");
  window.key(Key::Character, U'1');
  // Ctrl+Enter still commits when the diff, not the box, has the keyboard.
  press(window, Key::Tab);  // the diff has the keyboard
  press(window, Key::Enter, false, /*ctrl=*/true);
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "From the keyboard\n");
  EXPECT_EQ(window.app().commit_input().text(), "");
  EXPECT_EQ(window.app().screen(), Screen::Changes);
}

TEST_F(WindowKeys, EscapeDisarmsEveryPendingConfirmation) {
  testing::TempRepo repo;
  repo.commit_file("a.txt", "a\n", "start");
  repo.git({"tag", "v1"});
  repo.write("a.txt", "stashed\n");
  repo.git({"stash", "push", "-q"});
  repo.write("a.txt", "changed\n");
  WindowDriver window(app_of(repo));
  select_file(window, ChangeArea::Unstaged, "a.txt");
  ASSERT_EQ(window.memory().hunk_controls.size(), 2u);
  // The second hunk control of the first hunk is the discard one; its first click only arms a
  // confirmation.
  const Rect discard = window.memory().hunk_controls[1].rect;
  window.click(centre(discard).x, centre(discard).y);
  EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::discard_hunk(0));
  window.key(Key::Escape);
  EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::none());

  // "3" opens the screen whose controls are recorded in branches_controls.
  window.key(Key::Character, U'3');
  for (const auto action : {BranchesAction::Drop, BranchesAction::DeleteTag}) {
    std::optional<Rect> rect;
    for (const auto& c : window.memory().branches_controls) {
      // The last control with the action wins when several match.
      if (c.action == action) rect = c.rect;
    }
    ASSERT_TRUE(rect);
    window.click(centre(*rect).x, centre(*rect).y);
    EXPECT_NE(window.app().pending_confirmation(), PendingConfirmation::none());
    window.key(Key::Escape);
    EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::none());
  }
  // Each Escape disarmed its confirmation, so the stash, the tag and the change are all still
  // there.
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gd"}), "stash@{0}\n");
  EXPECT_EQ(repo.git({"tag", "-l"}), "v1\n");
  EXPECT_EQ(repo.read("a.txt"), "changed\n");
}

std::optional<Rect> control_rect(const WindowDriver& window, BranchesAction action,
                                 std::size_t stash = 0) {
  for (const auto& c : window.memory().branches_controls) {
    // Tag deletion ignores the stash index; for stash actions both the action and the index must
    // match. nullopt when nothing matches.
    if (c.action == action && (action == BranchesAction::DeleteTag || c.stash == stash)) {
      return c.rect;
    }
  }
  return std::nullopt;
}

TEST_F(WindowKeys, StashAndTagRowsPopDropAndDeleteWithTwoClicks) {
  testing::TempRepo repo;
  repo.commit_file("a.txt", "a\n", "start");
  repo.git({"tag", "-a", "v1", "-m", "one"});
  // The later push becomes stash 0, so index 0 is "second".
  for (const char* name : {"first", "second"}) {
    repo.write("a.txt", std::string(name) + "\n");
    repo.git({"stash", "push", "-q", "-m", name});
  }
  WindowDriver window(app_of(repo));
  window.key(Key::Character, U'3');

  auto drop = control_rect(window, BranchesAction::Drop, 0);
  ASSERT_TRUE(drop);
  window.click(centre(*drop).x, centre(*drop).y);
  EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::drop_stash(0));
  EXPECT_EQ(repo.git({"stash", "list", "--format=%s"}), "On main: second\nOn main: first\n");
  // Looked up again after arming, because the armed button is laid out wider and its old centre
  // may miss.
  drop = control_rect(window, BranchesAction::Drop, 0);  // the armed button is wider
  window.click(centre(*drop).x, centre(*drop).y);
  EXPECT_EQ(repo.git({"stash", "list", "--format=%s"}), "On main: first\n");

  const auto pop = control_rect(window, BranchesAction::Pop, 0);
  ASSERT_TRUE(pop);
  // Pop acts on the first click, with no confirmation step.
  window.click(centre(*pop).x, centre(*pop).y);
  EXPECT_EQ(repo.git({"stash", "list"}), "");
  EXPECT_EQ(repo.read("a.txt"), "first\n");

  auto tag = control_rect(window, BranchesAction::DeleteTag);
  ASSERT_TRUE(tag);
  window.click(centre(*tag).x, centre(*tag).y);
  // The first click on the tag's delete only arms it; the second deletes.
  EXPECT_EQ(repo.git({"tag", "-l"}), "v1\n");
  tag = control_rect(window, BranchesAction::DeleteTag);
  window.click(centre(*tag).x, centre(*tag).y);
  EXPECT_EQ(repo.git({"tag", "-l"}), "");
}

TEST_F(WindowKeys, WrapLongLinesKeepsItsLayoutUntilTheWidthChanges) {
  testing::TempRepo repo;
  repo.commit_file("w.txt", "short\nafter\n", "start");
  const std::string long_line(400, 'x');
  repo.write("w.txt", "short\n" + long_line + "\nafter\n");
  WindowDriver window(app_of(repo));
  select_file(window, ChangeArea::Unstaged, "w.txt");
  const auto* diff = main_window::selected_file(window.app()).diff;
  ASSERT_NE(diff, nullptr);
  std::size_t added = 0;
  while (added < diff->lines.size() && diff->lines[added].text != long_line) ++added;
  ASSERT_LT(added, diff->lines.size());
  const Rect view = *window.memory().diff_view;
  const auto theme = window.state().app().theme();
  // The row under the long line: the next line's, or the long line's own second row.
  const Rect below{view.x0 + 96, view.y0 + 18 * static_cast<double>(added + 1) + 4, view.x0 + 104,
                   view.y0 + 18 * static_cast<double>(added + 1) + 14};
  const auto added_tint = [&] {
    // True when no pixel in the box is the plain panel colour, i.e. the box shows the added line's
    // tint.
    return window.canvas().count_near(below, theme.panel_surface, 0.01) == 0;
  };
  EXPECT_FALSE(added_tint());

  ViewSettings settings = window.app().view_settings();
  settings.wrap_lines = true;
  use_settings(window, settings);
  EXPECT_TRUE(added_tint());
  const DiffWrapLayout& wrap = window.memory().diff_wrap;
  EXPECT_GT(wrap.rows_of(added), 1u);
  // Every line takes one row except the long one; with 3 lines and the long one taking 4 rows
  // there are 6.
  EXPECT_EQ(wrap.row_count(), diff->lines.size() + wrap.rows_of(added) - 1);
  EXPECT_EQ(main_window::keys::diff_row_count(window.app(), *diff), wrap.row_count());
  const std::size_t builds = wrap.builds();
  for (int i = 0; i < 3; ++i) window.frame();
  // Plain frames at the same width reuse the wrap layout instead of rebuilding it.
  EXPECT_EQ(wrap.builds(), builds);
  window.resize(1000, 800);
  // A narrower window forces exactly one rebuild and splits the long line into more rows.
  EXPECT_EQ(wrap.builds(), builds + 1);
  EXPECT_GT(wrap.rows_of(added), 2u);
}

TEST_F(WindowKeys, ShowWhitespaceMarksTabsAndTrailingSpaces) {
  testing::TempRepo repo;
  repo.commit_file("s.txt", "start\n", "start");
  repo.write("s.txt", "start\n\tindented   \n");
  WindowDriver window(app_of(repo));
  select_file(window, ChangeArea::Unstaged, "s.txt");
  const auto* diff = main_window::selected_file(window.app()).diff;
  ASSERT_NE(diff, nullptr);
  std::size_t line = 0;
  while (line < diff->lines.size() && diff->lines[line].kind != DiffLineKind::Added) ++line;
  ASSERT_LT(line, diff->lines.size());
  const Rect view = *window.memory().diff_view;
  // The added line's row, from just past the gutter to 400 pixels in.
  const Rect row{view.x0 + 108, view.y0 + 18 * static_cast<double>(line), view.x0 + 400,
                 view.y0 + 18 * static_cast<double>(line + 1)};
  const auto theme = window.state().app().theme();
  // Baseline count of pixels in the disabled-text colour; with show_whitespace on, the markers for
  // the tab and trailing spaces are expected to add more than four.
  const int plain = window.canvas().count_near(row, theme.disabled_text, 0.02);
  ViewSettings settings = window.app().view_settings();
  settings.show_whitespace = true;
  use_settings(window, settings);
  EXPECT_GT(window.canvas().count_near(row, theme.disabled_text, 0.02), plain + 4);
}

}  // namespace
}  // namespace git_client
