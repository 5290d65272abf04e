// The real program in a real window under a private X server, driven by xdotool, on a
// repository made by the test. Where to click comes from the same window laid out in-process
// over the same repository; what happened is read back with the git command line and, for pure
// view changes, from the window's pixels.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "program_window.hpp"
#include "repository/snapshot.hpp"
#include "testing/temp_repo.hpp"
#include "window_test_support.hpp"

namespace git_client {
namespace {

using namespace std::chrono_literals;
using varo_ui::testing::wait_until;

// The same window laid out in-process over the repository as it is on disk now.
std::unique_ptr<testing::WindowDriver> layout_of(const testing::TempRepo& repo,
                                                 Screen screen = Screen::Changes) {
  auto snapshot = load_snapshot(repo.str());
  EXPECT_TRUE(snapshot.has_value());
  auto app = std::make_unique<GitClientApp>(std::move(*snapshot));
  app->set_repository_path(repo.str());
  app->set_screen(screen);
  return std::make_unique<testing::WindowDriver>(std::move(app));
}

template <typename Control, typename Pred>
varo_ui::Point centre_of(const std::vector<Control>& controls, Pred pred) {
  for (const auto& c : controls) {
    if (pred(c)) return testing::centre(c.rect);
  }
  ADD_FAILURE() << "no such control";
  return {-1, -1};
}

bool git_output_becomes(const testing::TempRepo& repo, const std::vector<std::string>& args,
                        const std::function<bool(const std::string&)>& pred) {
  return wait_until([&] { return pred(testing::git_result(repo.path(), args).out); }, 20s);
}

bool contains(const std::string& s, std::string_view part) {
  return s.find(part) != std::string::npos;
}

TEST(WindowUnderXvfb, StageCommitDiscardAndNavigate) {
  if (const auto missing = testing::ProgramWindow::missing_tools(); !missing.empty()) {
    GTEST_SKIP() << missing << " is not installed";
  }
  testing::WindowEnvironment environment;
  testing::TempRepo repo;
  std::string lines;
  for (int i = 1; i <= 40; ++i) lines += std::to_string(i) + "\n";
  repo.write("a.txt", lines);
  repo.write("b.txt", "b\n");
  repo.git({"add", "."});
  repo.git({"commit", "-q", "-m", "base"});
  std::string changed = lines;
  changed.replace(changed.find("\n3\n") + 1, 1, "three");
  changed.replace(changed.find("\n35\n") + 1, 2, "thirty-five");
  repo.write("a.txt", changed);
  repo.write("b.txt", "b\nbb\n");

  testing::TempDir dir;
  testing::ProgramWindow window(repo.str(), dir.path());
  ASSERT_TRUE(window.open()) << window.errors();
  const auto theme = varo_ui::Theme::dark();

  // "Stage hunk" of the first hunk of a.txt stages exactly that hunk.
  {
    auto layout = layout_of(repo);
    ASSERT_EQ(layout->app().selected_change(), (SelectedChange{ChangeArea::Unstaged, 0}));
    ASSERT_EQ(layout->memory().hunk_controls.size(), 4u);
    ASSERT_TRUE(window.pixel_becomes({1, 150}, theme.accent)) << window.errors();
    window.click(centre_of(layout->memory().hunk_controls, [](const HunkControl& c) {
      return c.hunk == 0 && c.kind == HunkControlKind::StageToggle;
    }));
    ASSERT_TRUE(git_output_becomes(repo, {"diff", "--cached"},
                                   [](const std::string& d) { return contains(d, "+three"); }));
    const std::string staged = repo.git({"diff", "--cached"});
    EXPECT_FALSE(contains(staged, "thirty-five"));
    EXPECT_TRUE(contains(repo.git({"diff"}), "+thirty-five"));
  }

  // The "+" of b.txt stages the file.
  {
    auto layout = layout_of(repo);
    const auto& unstaged = layout->app().snapshot().unstaged;
    ASSERT_EQ(unstaged.size(), 2u);
    ASSERT_EQ(unstaged[1].path, "b.txt");
    window.click(centre_of(layout->memory().changes_controls, [](const ChangesControl& c) {
      return c.kind == ChangesControlKind::Toggle && c.area == ChangeArea::Unstaged && c.index == 1;
    }));
    ASSERT_TRUE(git_output_becomes(repo, {"diff", "--cached", "--name-only"},
                                   [](const std::string& d) { return contains(d, "b.txt"); }));
  }

  // Discarding a file needs two clicks: the first only arms the button.
  {
    auto layout = layout_of(repo);
    const auto open_a = centre_of(layout->memory().changes_controls, [](const ChangesControl& c) {
      return c.kind == ChangesControlKind::Open && c.area == ChangeArea::Unstaged && c.index == 0;
    });
    window.click(open_a);
    layout->click(open_a.x, open_a.y);
    ASSERT_TRUE(layout->memory().discard_button);
    const varo_ui::Rect button = *layout->memory().discard_button;
    window.click(testing::centre(button));
    ASSERT_TRUE(window.pixel_becomes({button.x1 - 4, button.y0 + 12}, theme.status_deleted))
        << "the first click arms the discard";
    EXPECT_TRUE(contains(repo.git({"diff", "--name-only"}), "a.txt"));
    window.click(testing::centre(button));
    ASSERT_TRUE(git_output_becomes(repo, {"diff", "--name-only"},
                                   [](const std::string& d) { return !contains(d, "a.txt"); }));
    EXPECT_TRUE(contains(repo.git({"diff", "--cached"}), "+three"));  // the index is kept
  }

  // A two-line message typed into the commit box (Shift+Enter between the lines) and Enter
  // commit the staged changes; "d" and digits typed there stay in the text. The box keeps the
  // focus on the Changes screen; Escape leaves it.
  {
    auto layout = layout_of(repo);
    ASSERT_TRUE(layout->memory().message_field);
    window.click(testing::centre(*layout->memory().message_field));
    window.type("Commit from the window 1");
    window.key("shift+Return");
    window.type("The body, typed with d and 2");
    window.key("Return");
    ASSERT_TRUE(git_output_becomes(repo, {"log", "-1", "--format=%s"}, [](const std::string& s) {
      return s == "Commit from the window 1\n";
    })) << window.errors();
    EXPECT_EQ(repo.git({"log", "-1", "--format=%b"}), "The body, typed with d and 2\n\n");
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
    const varo_ui::Rect changes_tab = layout->memory().tabs[0].second;
    EXPECT_TRUE(window.pixel_becomes({changes_tab.x0 + 4, (changes_tab.y0 + changes_tab.y1) / 2},
                                     theme.accent));
    window.key("Escape");
  }

  // Key "2" shows History; ArrowDown selects the next commit.
  {
    auto layout = layout_of(repo, Screen::History);
    window.key("1");
    const varo_ui::Rect history_tab = layout->memory().tabs[1].second;
    const varo_ui::Point tab_edge{history_tab.x0 + 4, (history_tab.y0 + history_tab.y1) / 2};
    ASSERT_TRUE(window.pixel_becomes(tab_edge, theme.panel_surface));  // the tab strip
    window.key("2");
    ASSERT_TRUE(window.pixel_becomes(tab_edge, theme.accent));
    const auto& rows = layout->memory().history_rows;
    ASSERT_GE(rows.size(), 2u);
    ASSERT_TRUE(window.pixel_becomes({1, rows[0].y0 + 40}, theme.accent));
    window.key("Down");
    ASSERT_TRUE(window.pixel_becomes({1, rows[1].y0 + 40}, theme.accent));
    EXPECT_FALSE(testing::near(window.pixel({1, rows[0].y0 + 40}), theme.accent, 0.03));
  }

  EXPECT_EQ(window.stop(), 0);
}

// With the display's own double-click interval: a double click on a hunk's Discard only arms
// it, though the first click arms and the second lands on the armed button; a branch row checks
// out on a double click and never on a single one.
TEST(WindowUnderXvfb, DoubleClicksArmDiscardsAndCheckOutBranches) {
  if (const auto missing = testing::ProgramWindow::missing_tools(); !missing.empty()) {
    GTEST_SKIP() << missing << " is not installed";
  }
  testing::WindowEnvironment environment;
  testing::TempRepo repo;
  std::string lines;
  for (int i = 1; i <= 40; ++i) lines += std::to_string(i) + "\n";
  repo.write("a.txt", lines);
  repo.git({"add", "."});
  repo.git({"commit", "-q", "-m", "base"});
  repo.git({"branch", "feature"});
  std::string changed = lines;
  changed.replace(changed.find("\n3\n") + 1, 1, "three");
  repo.write("a.txt", changed);

  testing::TempDir dir;
  testing::ProgramWindow window(repo.str(), dir.path(), "1600x1000x24",
                                testing::ProgramWindow::Clicks::AsTheDisplayCountsThem);
  ASSERT_TRUE(window.open()) << window.errors();
  const auto theme = varo_ui::Theme::dark();
  {
    auto layout = layout_of(repo);
    ASSERT_TRUE(window.pixel_becomes({1, 150}, theme.accent)) << window.errors();
    const auto discard = centre_of(layout->memory().hunk_controls, [](const HunkControl& c) {
      return c.hunk == 0 && c.kind == HunkControlKind::Discard;
    });
    window.double_click(discard);
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(contains(repo.git({"diff"}), "+three")) << "a double click discarded the hunk";
    window.key("Escape");
  }
  {
    window.key("3");
    auto layout = layout_of(repo, Screen::Branches);
    const auto feature =
        centre_of(layout->memory().branches_controls, [](const BranchesControl& c) {
          return c.action == BranchesAction::Checkout && c.branch == "feature";
        });
    ASSERT_TRUE(
        window.pixel_becomes({feature.x, layout->memory().content.y0 + 60}, theme.panel_surface));
    window.click(feature);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
    repo.git({"stash", "-q"});  // the checkout may go ahead with a clean tree
    window.double_click(feature);
    ASSERT_TRUE(git_output_becomes(repo, {"rev-parse", "--abbrev-ref", "HEAD"},
                                   [](const std::string& s) { return s == "feature\n"; }))
        << window.errors();
  }
  EXPECT_EQ(window.stop(), 0);
}

// Three lines picked with a click and a Shift-click are all "Stage lines" stages.
TEST(WindowUnderXvfb, ShiftClickThreeLinesAndStageThem) {
  if (const auto missing = testing::ProgramWindow::missing_tools(); !missing.empty()) {
    GTEST_SKIP() << missing << " is not installed";
  }
  testing::WindowEnvironment environment;
  testing::TempRepo repo;
  std::string lines;
  for (int i = 1; i <= 20; ++i) lines += std::to_string(i) + "\n";
  repo.commit_file("a.txt", lines, "base");
  std::string changed = lines;
  changed.replace(changed.find("\n5\n") + 1, 1, "five\nfive and a half\nfive and three quarters");
  repo.write("a.txt", changed);  // -5, +three lines: the three to pick

  testing::TempDir dir;
  testing::ProgramWindow window(repo.str(), dir.path());
  ASSERT_TRUE(window.open()) << window.errors();
  const auto theme = varo_ui::Theme::dark();

  auto layout = layout_of(repo);
  ASSERT_EQ(layout->app().selected_change(), (SelectedChange{ChangeArea::Unstaged, 0}));
  ASSERT_TRUE(layout->memory().diff_view);
  const varo_ui::Rect view = *layout->memory().diff_view;
  const DiffModel* diff = layout->app().snapshot().find_diff({"a.txt", false});
  ASSERT_NE(diff, nullptr);
  std::vector<std::size_t> added;
  for (std::size_t i = 0; i < diff->lines.size(); ++i) {
    if (diff->lines[i].kind == DiffLineKind::Added) added.push_back(i);
  }
  ASSERT_EQ(added.size(), 3u);
  auto row = [&](std::size_t index) {
    return varo_ui::Point{view.x0 + 240,
                          view.y0 + DIFF_ROW_HEIGHT * static_cast<double>(index) + 9};
  };
  ASSERT_TRUE(window.pixel_becomes({1, 150}, theme.accent)) << window.errors();
  window.click(row(added.front()));
  window.click_with("shift", row(added.back()));
  // The picked rows carry the accent strip at their left edge.
  EXPECT_TRUE(window.pixel_becomes({view.x0 + 1, row(added[1]).y}, theme.accent));
  window.click(centre_of(layout->memory().hunk_controls, [](const HunkControl& c) {
    return c.hunk == 0 && c.kind == HunkControlKind::StageToggle;
  }));
  ASSERT_TRUE(git_output_becomes(repo, {"diff", "--cached"}, [](const std::string& d) {
    return contains(d, "+five and three quarters");
  })) << window.errors();
  const std::string staged = repo.git({"diff", "--cached", "-U0"});
  EXPECT_TRUE(contains(staged, "+five\n+five and a half\n+five and three quarters\n"));
  EXPECT_FALSE(contains(staged, "\n-5\n"));
  EXPECT_TRUE(contains(repo.git({"diff", "-U0"}), "-5\n"));
  EXPECT_EQ(window.stop(), 0) << window.errors();
}

// The keyboard alone: Space stages the selected file, "s" the current hunk, "c" and Ctrl+Enter
// commit; Tab moves from the box back to the file list.
TEST(WindowUnderXvfb, KeysStageAndCommit) {
  if (const auto missing = testing::ProgramWindow::missing_tools(); !missing.empty()) {
    GTEST_SKIP() << missing << " is not installed";
  }
  testing::WindowEnvironment environment;
  testing::TempRepo repo;
  std::string lines;
  for (int i = 1; i <= 40; ++i) lines += std::to_string(i) + "\n";
  repo.write("a.txt", "a\n");
  repo.write("b.txt", lines);
  repo.git({"add", "."});
  repo.git({"commit", "-q", "-m", "base"});
  repo.write("a.txt", "a changed\n");
  std::string changed = lines;
  changed.replace(changed.find("\n3\n") + 1, 1, "three");
  changed.replace(changed.find("\n35\n") + 1, 2, "thirty-five");
  repo.write("b.txt", changed);

  testing::TempDir dir;
  testing::ProgramWindow window(repo.str(), dir.path());
  ASSERT_TRUE(window.open()) << window.errors();

  window.key("space");  // a.txt, the first unstaged file
  ASSERT_TRUE(git_output_becomes(repo, {"diff", "--cached", "--name-only"},
                                 [](const std::string& d) { return d == "a.txt\n"; }))
      << window.errors();
  std::this_thread::sleep_for(1s);  // the window shows the reloaded lists before the next key
  window.key("Down");               // b.txt
  window.key("s");                  // its first hunk, at the top of the diff
  ASSERT_TRUE(git_output_becomes(repo, {"diff", "--cached", "--name-only"},
                                 [](const std::string& d) { return d == "a.txt\nb.txt\n"; }));
  EXPECT_TRUE(contains(repo.git({"diff", "--cached"}), "+three"));
  EXPECT_TRUE(contains(repo.git({"diff"}), "+thirty-five"));

  ASSERT_TRUE(window.key_and_await_field("c"));
  window.type("Keyed s u c");
  window.key("Tab");  // back to the file list: the box keeps its text
  window.key("ctrl+Return");
  ASSERT_TRUE(git_output_becomes(repo, {"log", "-1", "--format=%s"}, [](const std::string& s) {
    return s == "Keyed s u c\n";
  })) << window.errors();
  EXPECT_TRUE(contains(repo.git({"diff"}), "+thirty-five"));
  EXPECT_EQ(window.stop(), 0);
}

// "Amend last commit" fills the box with HEAD's message; the edited message replaces HEAD on
// the same parent. HEAD is on its upstream, so the button asks twice before it rewrites it.
TEST(WindowUnderXvfb, AmendPushedCommitAfterTwoConfirmations) {
  if (const auto missing = testing::ProgramWindow::missing_tools(); !missing.empty()) {
    GTEST_SKIP() << missing << " is not installed";
  }
  testing::WindowEnvironment environment;
  testing::TempRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  repo.commit_file("a.txt", "a\nb\n", "Second commit\n\nIts body line.");
  testing::TempDir remote;
  testing::git_result(remote.path(), {"init", "-q", "--bare"});
  repo.git({"remote", "add", "origin", remote.path().string()});
  repo.git({"push", "-q", "-u", "origin", "HEAD"});
  const std::string head = repo.head_id();
  const std::string parent = repo.git({"rev-parse", "HEAD~1"});

  testing::TempDir dir;
  testing::ProgramWindow window(repo.str(), dir.path());
  ASSERT_TRUE(window.open()) << window.errors();
  const auto theme = varo_ui::Theme::dark();

  auto layout = layout_of(repo);
  const auto control = [&](ChangesControlKind kind) {
    for (const ChangesControl& c : layout->memory().changes_controls) {
      if (c.kind == kind) return c.rect;
    }
    ADD_FAILURE() << "no such control";
    return varo_ui::Rect{};
  };
  const varo_ui::Rect changes_tab = layout->memory().tabs[0].second;
  ASSERT_TRUE(window.pixel_becomes({changes_tab.x0 + 4, (changes_tab.y0 + changes_tab.y1) / 2},
                                   theme.accent))
      << window.errors();
  window.click(testing::centre(control(ChangesControlKind::AmendToggle)));
  // Nothing is staged: the button is enabled only by the amend and its prefilled message.
  layout->click(testing::centre(control(ChangesControlKind::AmendToggle)).x,
                testing::centre(control(ChangesControlKind::AmendToggle)).y);
  ASSERT_TRUE(layout->app().commit_choices().amend);
  const varo_ui::Rect button = control(ChangesControlKind::Commit);
  ASSERT_TRUE(window.pixel_becomes({button.x0 + 3, (button.y0 + button.y1) / 2}, theme.accent))
      << "ticking the amend enables the button";

  window.click(testing::centre(control(ChangesControlKind::Message)));
  window.key("ctrl+End");
  window.type(" (reworded)");
  std::string shown = window.signature(button);
  window.click(testing::centre(button));
  ASSERT_TRUE(window.shows_other_than(button, shown)) << "the button asks: Amend anyway";
  EXPECT_EQ(repo.head_id(), head);
  shown = window.signature(button);
  window.click(testing::centre(button));
  ASSERT_TRUE(window.shows_other_than(button, shown)) << "and once more: Confirm amend";
  EXPECT_EQ(repo.head_id(), head);
  window.click(testing::centre(button));
  ASSERT_TRUE(git_output_becomes(repo, {"log", "-1", "--format=%B"},
                                 [](const std::string& m) {
                                   return m.starts_with(
                                       "Second commit\n\nIts body line. (reworded)\n");
                                 }))
      << repo.git({"log", "-1", "--format=%B"}) << window.errors();
  EXPECT_NE(repo.head_id(), head);
  EXPECT_EQ(repo.git({"rev-parse", "HEAD~1"}), parent);
  EXPECT_EQ(repo.git({"rev-list", "--count", "HEAD"}), "2\n");
  EXPECT_EQ(window.stop(), 0) << window.errors();
}

}  // namespace
}  // namespace git_client
