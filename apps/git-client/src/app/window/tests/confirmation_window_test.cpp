#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/window/window_texts.hpp"
#include "repository/load_snapshot.hpp"
#include "testing/temp_repo.hpp"
#include "views/operation_banner.hpp"
#include "window_test_support.hpp"

namespace git_client {
namespace {

using testing::centre;
using testing::WindowDriver;
using varo_ui::Rect;

class ConfirmationWindow : public ::testing::Test {
 protected:
  testing::WindowEnvironment environment_;
};

std::unique_ptr<GitClientApp> app_of(const testing::TempRepo& repo) {
  auto snapshot = load_snapshot(repo.str());
  EXPECT_TRUE(snapshot);
  auto app = std::make_unique<GitClientApp>(std::move(snapshot).value_or(RepoSnapshot{}));
  app->set_repository_path(repo.str());
  return app;
}

std::optional<Rect> delete_control(const WindowDriver& window, const std::string& branch) {
  for (const auto& c : window.memory().branches_controls) {
    if (c.action == BranchesAction::Delete && c.branch == branch) return c.rect;
  }
  return std::nullopt;
}

std::string local_branches(const testing::TempRepo& repo) {
  return repo.git({"for-each-ref", "--format=%(refname:short)", "refs/heads"});
}

void click(WindowDriver& window, const std::optional<Rect>& rect) {
  ASSERT_TRUE(rect);
  window.click(centre(*rect).x, centre(*rect).y);
}

// Leaves `repo` in a merge of branch side stopped on a conflict in `file`.
void stop_merge_on_conflict(const testing::TempRepo& repo, const std::string& file) {
  repo.commit_file(file, "base\n", "base");
  repo.git({"checkout", "-qb", "side"});
  repo.commit_file(file, "side\n", "side");
  repo.git({"checkout", "-q", "main"});
  repo.commit_file(file, "main\n", "main");
  EXPECT_NE(testing::git_result(repo.path(), {"merge", "side"}).exit_status, 0);
}

std::optional<Rect> mark_resolved_control(const WindowDriver& window) {
  for (const auto& c : window.memory().changes_controls) {
    if (c.kind == ChangesControlKind::Toggle) return c.rect;
  }
  return std::nullopt;
}

// "Mark resolved" on a file that still holds conflict markers asks first; the deliberate second
// click stages it. A file with its markers gone is marked resolved at once.
TEST_F(ConfirmationWindow, MarkResolvedAsksWhileConflictMarkersRemain) {
  testing::TempRepo repo;
  stop_merge_on_conflict(repo, "f.txt");
  const auto unmerged = [&] { return repo.git({"diff", "--name-only", "--diff-filter=U"}); };
  ASSERT_EQ(unmerged(), "f.txt\n");

  WindowDriver window(app_of(repo));
  click(window, mark_resolved_control(window));
  window.frame();
  EXPECT_EQ(window.app().status_message(),
            "f.txt still has conflict markers. Mark it resolved anyway?");
  EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::mark_resolved("f.txt"));
  EXPECT_EQ(unmerged(), "f.txt\n");
  // Escape takes the question back; asked again, the second click marks it resolved.
  window.key(varo_ui::Key::Escape);
  EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::none());
  EXPECT_EQ(window.app().status_message(), std::nullopt);
  click(window, mark_resolved_control(window));
  click(window, mark_resolved_control(window));
  EXPECT_EQ(unmerged(), "");
  EXPECT_NE(repo.git({"show", ":f.txt"}).find("<<<<<<< "), std::string::npos);

  // Resolved by hand, the file needs no confirmation.
  testing::TempRepo clean;
  stop_merge_on_conflict(clean, "g.txt");
  clean.write("g.txt", "ours and theirs\n");
  WindowDriver resolved(app_of(clean));
  click(resolved, mark_resolved_control(resolved));
  EXPECT_EQ(clean.git({"diff", "--name-only", "--diff-filter=U"}), "");
  EXPECT_EQ(clean.git({"show", ":g.txt"}), "ours and theirs\n");
}

// A hook that stops a commit: its output, expanded, is a field of its own that holds all of it
// and copies it, and typing there changes nothing.
TEST_F(ConfirmationWindow, AStoppingHooksWholeOutputIsSelectableAndCopyable) {
  testing::TempRepo repo;
  repo.commit_file("a.txt", "a\n", "start");
  repo.write("a.txt", "changed\n");
  repo.git({"add", "a.txt"});
  const auto hook = repo.path() / ".git" / "hooks" / "pre-commit";
  std::string expected;
  for (int i = 1; i <= 30; ++i) expected += "lint: problem " + std::to_string(i) + "\n";
  expected += "refusing commit, lint failed in a.txt";
  std::ofstream(hook) << "#!/bin/sh\nfor i in $(seq 1 30); do echo \"lint: problem $i\"; done\n"
                         "echo 'refusing commit, lint failed in a.txt' >&2\nexit 1\n";
  std::filesystem::permissions(hook, std::filesystem::perms::owner_all);

  WindowDriver window(app_of(repo));
  window.app().commit_input().set_text("change a");
  window.app().commit_from_window();
  window.app().settle();
  window.frame();
  ASSERT_TRUE(window.app().hook_output());
  EXPECT_EQ(window.app().hook_output()->output, expected);
  EXPECT_FALSE(window.memory().hook_output_field);
  window.app().toggle_hook_output();
  window.frame();
  ASSERT_TRUE(window.memory().hook_output_field);
  click(window, window.memory().hook_output_field);
  EXPECT_EQ(window.app().focus(), FocusedInput::HookOutput);
  window.type("xyz");
  window.send(varo_ui::KeyPressed{varo_ui::Key::Character, U'a', {.ctrl = true}, false});
  window.send(varo_ui::KeyPressed{varo_ui::Key::Character, U'c', {.ctrl = true}, false});
  EXPECT_EQ(window.state().clipboard().text(), expected);
  EXPECT_EQ(window.app().hook_output_text().text(), expected);
  EXPECT_EQ(repo.git({"log", "--format=%s"}), "start\n");
}

TEST_F(ConfirmationWindow, BranchDeletionArmsAndUnmergedNeedsASecondConfirmation) {
  testing::TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.git({"branch", "done"});
  repo.git({"checkout", "-qb", "work"});
  repo.commit_file("w.txt", "w\n", "only on work");
  repo.git({"checkout", "-q", "main"});
  WindowDriver window(app_of(repo));
  window.key(varo_ui::Key::Character, U'3');
  const std::string all = "done\nmain\nwork\n";

  // One click arms; Escape, a click elsewhere and the pointer leaving the row disarm; time
  // does not.
  click(window, delete_control(window, "done"));
  EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::delete_branch("done"));
  const Rect armed = *delete_control(window, "done");
  EXPECT_NEAR(armed.width(), window.canvas().text().measure("Delete?", 11.5) + 20, 1e-9);
  window.key(varo_ui::Key::Escape);
  EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::none());
  click(window, delete_control(window, "done"));
  window.click(5, window.memory().window.y1 - 5);
  EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::none());
  click(window, delete_control(window, "done"));
  const Rect row = *delete_control(window, "done");
  for (int i = 0; i < 30; ++i) window.frame();
  window.send(varo_ui::PointerMoved{{row.x0 - 200, centre(row).y}});
  EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::delete_branch("done"));
  window.send(varo_ui::PointerMoved{{centre(row).x, row.y1 + 30}});
  EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::none());
  click(window, delete_control(window, "done"));
  window.send(varo_ui::PointerLeft{});
  EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::none());
  window.frame();
  EXPECT_EQ(local_branches(repo), all);

  // Armed on one branch, a click on another's ✕ only moves the arming.
  click(window, delete_control(window, "done"));
  click(window, delete_control(window, "work"));
  EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::delete_branch("work"));
  EXPECT_EQ(local_branches(repo), all);

  // The confirmed click on an unmerged branch is refused and asks again, explicitly.
  click(window, delete_control(window, "work"));
  EXPECT_EQ(window.app().status_message(), "branch work is not fully merged");
  EXPECT_EQ(window.app().pending_confirmation(),
            PendingConfirmation::delete_unmerged_branch("work"));
  EXPECT_EQ(local_branches(repo), all);
  window.frame();
  const Rect unmerged = *delete_control(window, "work");
  EXPECT_NEAR(unmerged.width(),
              window.canvas().text().measure("Delete unmerged branch?", 11.5) + 20, 1e-9);
  click(window, delete_control(window, "work"));
  EXPECT_EQ(local_branches(repo), "done\nmain\n");

  click(window, delete_control(window, "done"));
  click(window, delete_control(window, "done"));
  EXPECT_EQ(local_branches(repo), "main\n");
  EXPECT_EQ(window.app().status_message(), std::nullopt);
  EXPECT_EQ(repo.git({"symbolic-ref", "HEAD"}), "refs/heads/main\n");
}

TEST_F(ConfirmationWindow, EscapeDisarmsDiscard) {
  testing::TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("a.txt", "changed\n");
  WindowDriver window(app_of(repo));
  click(window, window.memory().discard_button);
  EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::discard_file());
  window.key(varo_ui::Key::Escape);
  EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::none());
  click(window, window.memory().discard_button);
  EXPECT_EQ(repo.read("a.txt"), "changed\n");
}

using std::chrono::milliseconds;

std::optional<Rect> hunk_discard(const WindowDriver& window, std::size_t hunk) {
  for (const HunkControl& c : window.memory().hunk_controls) {
    if (c.kind == HunkControlKind::Discard && c.hunk == hunk) return c.rect;
  }
  return std::nullopt;
}

std::optional<Rect> branches_control(const WindowDriver& window, BranchesAction action) {
  for (const BranchesControl& c : window.memory().branches_controls) {
    if (c.action == action) return c.rect;
  }
  return std::nullopt;
}

// Every two-click control, with the repository state it needs and what its action changes.
struct TwoClickControl {
  const char* name;
  std::function<void(const testing::TempRepo&)> prepare;
  char32_t screen;
  std::function<std::optional<Rect>(const WindowDriver&)> control;
  std::function<std::string(const testing::TempRepo&)> observed;
};

std::vector<TwoClickControl> two_click_controls() {
  const auto file = [](const testing::TempRepo& repo) { return repo.read("f.txt"); };
  const auto changed_file = [](const testing::TempRepo& repo) {
    repo.commit_file("f.txt", testing::numbered_lines(40, {}), "base");
    repo.write("f.txt", testing::numbered_lines(40, {3, 30}));
  };
  return {
      {"discard file", changed_file, U'1',
       [](const WindowDriver& w) { return w.memory().discard_button; }, file},
      {"discard hunk", changed_file, U'1', [](const WindowDriver& w) { return hunk_discard(w, 0); },
       file},
      {"delete branch",
       [](const testing::TempRepo& repo) {
         repo.commit_file("f.txt", "f\n", "base");
         repo.git({"branch", "done"});
       },
       U'3', [](const WindowDriver& w) { return delete_control(w, "done"); }, local_branches},
      {"delete tag",
       [](const testing::TempRepo& repo) {
         repo.commit_file("f.txt", "f\n", "base");
         repo.git({"tag", "v1"});
       },
       U'3', [](const WindowDriver& w) { return branches_control(w, BranchesAction::DeleteTag); },
       [](const testing::TempRepo& repo) {
         return repo.git({"tag", "--list"});
       }},
      {"drop stash",
       [](const testing::TempRepo& repo) {
         repo.commit_file("f.txt", "f\n", "base");
         repo.write("f.txt", "stashed\n");
         repo.git({"stash", "push", "-q"});
       },
       U'3', [](const WindowDriver& w) { return branches_control(w, BranchesAction::Drop); },
       [](const testing::TempRepo& repo) {
         return repo.git({"stash", "list"});
       }},
      {"abort merge", [](const testing::TempRepo& repo) { stop_merge_on_conflict(repo, "f.txt"); },
       U'1', [](const WindowDriver& w) { return w.memory().abort_merge_button; },
       [](const testing::TempRepo& repo) {
         return std::to_string(std::filesystem::exists(repo.path() / ".git" / "MERGE_HEAD"));
       }},
  };
}

// A double click (two presses 120 ms apart) only arms: its second press is not a deliberate
// confirmation. A press past the double-click interval performs the action.
TEST_F(ConfirmationWindow, ADoubleClickOnlyArmsEveryTwoClickControl) {
  for (const TwoClickControl& two_click : two_click_controls()) {
    SCOPED_TRACE(two_click.name);
    testing::TempRepo repo;
    two_click.prepare(repo);
    WindowDriver window(app_of(repo));
    window.key(varo_ui::Key::Character, two_click.screen);
    const std::optional<Rect> control = two_click.control(window);
    ASSERT_TRUE(control);
    const varo_ui::Point at = centre(*control);
    const std::string before = two_click.observed(repo);

    window.click_at(at.x, at.y, milliseconds(10'000));
    EXPECT_NE(window.app().pending_confirmation(), PendingConfirmation::none());
    window.click_at(at.x, at.y, milliseconds(10'120));
    window.app().settle();
    window.frame();
    EXPECT_EQ(two_click.observed(repo), before);
    EXPECT_NE(window.app().pending_confirmation(), PendingConfirmation::none());

    window.click_at(at.x, at.y, milliseconds(10'700));
    window.app().settle();
    window.frame();
    EXPECT_NE(two_click.observed(repo), before);
  }
}

// After a discard the next hunk's Discard lies where the pointer rests: the press that follows
// there neither confirms nor arms; the presses after it act on what is shown.
TEST_F(ConfirmationWindow, AControlThatMovedUnderAStillPointerIsNotArmed) {
  testing::TempRepo repo;
  repo.commit_file("f.txt", testing::numbered_lines(40, {}), "base");
  repo.write("f.txt", testing::numbered_lines(40, {3, 30}));
  WindowDriver window(app_of(repo));
  const varo_ui::Point at = centre(*hunk_discard(window, 0));
  window.click_at(at.x, at.y, milliseconds(10'000));
  window.click_at(at.x, at.y, milliseconds(11'000));
  window.app().settle();
  window.frame();
  EXPECT_EQ(repo.read("f.txt"), testing::numbered_lines(40, {30}));
  const std::optional<Rect> next = hunk_discard(window, 0);
  ASSERT_TRUE(next);
  ASSERT_TRUE(next->contains(at)) << "the next hunk's Discard moved under the pointer";

  window.send(
      varo_ui::PointerPressed{at, varo_ui::PointerButton::Left, 1, {}, milliseconds(12'000)});
  window.send(varo_ui::PointerReleased{at, varo_ui::PointerButton::Left, {}});
  EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::none());
  window.click_at(at.x, at.y, milliseconds(13'000));
  window.app().settle();
  window.frame();
  EXPECT_EQ(repo.read("f.txt"), testing::numbered_lines(40, {30}));
  EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::discard_hunk(0));
  window.click_at(at.x, at.y, milliseconds(14'000));
  window.app().settle();
  window.frame();
  EXPECT_EQ(repo.read("f.txt"), testing::numbered_lines(40, {}));
}

// The node of the tree under `root` with `id`, if any.
const varo_ui::AccessNode* node_with_id(const varo_ui::AccessNode& root, std::string_view id) {
  if (root.id == id) return &root;
  for (const varo_ui::AccessNode& child : root.children) {
    if (const auto* found = node_with_id(child, id)) return found;
  }
  return nullptr;
}

TEST_F(ConfirmationWindow, MergeBannerPrefilledMessageMarkResolvedAndAbort) {
  testing::TempRepo repo;
  stop_merge_on_conflict(repo, "f.txt");
  const auto head = repo.head_id();

  WindowDriver window(app_of(repo));
  ASSERT_TRUE(window.memory().operation_banner);
  EXPECT_EQ(window.memory().content.y0, window.memory().operation_banner->y1);
  EXPECT_EQ(window.app().commit_input().text(), "Merge branch 'side'");
  // The conflicted file is listed with "Mark resolved" and shows its conflict markers.
  const auto bindings = varo_ui::widget::semantic_action_bindings(window.app().accessibility());
  EXPECT_NE(varo_ui::widget::find_binding(bindings, "git.change.MarkResolved:Staged:f.txt"),
            nullptr);
  // The banner is a status node: described in the tree, with nothing to perform.
  const varo_ui::AccessNode tree = window.app().accessibility();
  const varo_ui::AccessNode* banner = node_with_id(tree, "git.operation-banner");
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->label, operation_banner_text(OperationInProgress::Merge));

  // Commit is refused while the conflict stands.
  window.app().commit_from_box();
  EXPECT_EQ(window.app().status_message(), "resolve the conflicts in f.txt first");
  EXPECT_TRUE(std::filesystem::exists(repo.path() / ".git" / "MERGE_HEAD"));

  // Abort: two clicks.
  click(window, window.memory().abort_merge_button);
  EXPECT_EQ(window.app().pending_confirmation(), PendingConfirmation::abort_merge());
  EXPECT_TRUE(std::filesystem::exists(repo.path() / ".git" / "MERGE_HEAD"));
  window.frame();
  click(window, window.memory().abort_merge_button);
  EXPECT_FALSE(std::filesystem::exists(repo.path() / ".git" / "MERGE_HEAD"));
  EXPECT_EQ(repo.head_id(), head);
  EXPECT_EQ(repo.read("f.txt"), "main\n");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
  EXPECT_EQ(window.app().commit_input().text(), "");
  window.frame();
  EXPECT_FALSE(window.memory().operation_banner);
  EXPECT_FALSE(window.memory().abort_merge_button);
}

TEST_F(ConfirmationWindow, ResolvedMergeCommitsFromTheBox) {
  testing::TempRepo repo;
  repo.commit_file("f.txt", "base\n", "base");
  repo.git({"checkout", "-qb", "side"});
  const auto side = repo.commit_file("f.txt", "side\n", "side");
  repo.git({"checkout", "-q", "main"});
  const auto head = repo.commit_file("f.txt", "main\n", "main");
  EXPECT_NE(testing::git_result(repo.path(), {"merge", "side"}).exit_status, 0);
  repo.write("f.txt", "main\n");  // resolved as ours: nothing staged beyond HEAD

  WindowDriver window(app_of(repo));
  ASSERT_EQ(window.app().snapshot().staged.size(), 1u);
  window.app().stage_or_unstage_file(ChangeArea::Staged, 0);  // "Mark resolved"
  EXPECT_EQ(window.app().status_message(), std::nullopt);
  EXPECT_TRUE(window.app().snapshot().staged.empty());
  window.app().commit_from_box();
  EXPECT_EQ(window.app().status_message(), std::nullopt);
  EXPECT_EQ(repo.git({"log", "-1", "--format=%P"}), head + " " + side + "\n");
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "Merge branch 'side'\n");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

// A cherry-pick of two commits stops on the first: its side is taken, the file marked resolved
// and the banner's Continue concludes it and picks the second, as git's own steps would.
TEST_F(ConfirmationWindow, TheBannerContinuesAStoppedCherryPickRange) {
  testing::TempRepo repo;
  repo.commit_file("f.txt", "base\n", "base");
  repo.git({"checkout", "-qb", "side"});
  repo.commit_file("f.txt", "side\n", "side");
  repo.commit_file("g.txt", "more\n", "more");
  repo.git({"checkout", "-q", "main"});
  repo.commit_file("f.txt", "main\n", "main");
  EXPECT_NE(testing::git_result(repo.path(), {"cherry-pick", "side~1", "side"}).exit_status, 0);

  WindowDriver window(app_of(repo));
  ASSERT_TRUE(window.memory().continue_button);
  ASSERT_TRUE(window.memory().skip_button);
  EXPECT_EQ(window.app().commit_input().text(), "side");
  const auto taken = window.app().dispatch_operation(
      varo_actions::kMutation, OPERATION_KIND, R"({"TakeSide":{"path":"f.txt","side":"theirs"}})");
  ASSERT_EQ(taken.kind, varo_actions::DispatchResult::Kind::Handled);
  EXPECT_EQ(repo.read("f.txt"), "side\n");
  window.frame();
  click(window, mark_resolved_control(window));
  window.frame();
  click(window, window.memory().continue_button);
  window.frame();
  EXPECT_EQ(repo.git({"log", "--format=%s", "-3"}), "more\nside\nmain\n");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
  EXPECT_FALSE(std::filesystem::exists(repo.path() / ".git" / "sequencer"));
  EXPECT_FALSE(window.memory().operation_banner);
  EXPECT_EQ(window.app().commit_input().text(), "");
}

}  // namespace
}  // namespace git_client
namespace git_client {
namespace {

std::optional<Rect> hunk_take(const WindowDriver& window, HunkControlKind kind, std::size_t hunk) {
  for (const HunkControl& c : window.memory().hunk_controls) {
    if (c.kind == kind && c.hunk == hunk) return c.rect;
  }
  return std::nullopt;
}

// A rebase stops on a file with two conflicts: the first hunk takes theirs, the second ours, the
// file is marked resolved, and Continue finishes the rebase with that content.
TEST_F(ConfirmationWindow, ConflictHunksTakeTheirSidesAndContinueTheRebase) {
  testing::TempRepo repo;
  const std::string base = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n";
  repo.commit_file("f.txt", base, "base");
  repo.git({"checkout", "-qb", "topic"});
  repo.commit_file("f.txt", "1\nTWO\n3\n4\n5\n6\n7\n8\n9\n10\nELEVEN\n12\n", "topic");
  repo.git({"checkout", "-q", "main"});
  repo.commit_file("f.txt", "1\ntwo\n3\n4\n5\n6\n7\n8\n9\n10\neleven\n12\n", "main");
  repo.git({"checkout", "-q", "topic"});
  EXPECT_NE(testing::git_result(repo.path(), {"rebase", "main"}).exit_status, 0);

  WindowDriver window(app_of(repo));
  ASSERT_TRUE(window.memory().continue_button);
  EXPECT_EQ(window.memory().conflict_controls.size(), 10u)
      << "four choices and Edit for each conflict";
  ASSERT_TRUE(hunk_take(window, HunkControlKind::TakeTheirs, 0));
  ASSERT_TRUE(hunk_take(window, HunkControlKind::TakeOurs, 1));
  EXPECT_FALSE(hunk_take(window, HunkControlKind::StageToggle, 0)) << "no staging of a conflict";
  click(window, hunk_take(window, HunkControlKind::TakeTheirs, 0));
  window.frame();
  // During a rebase, theirs is the commit being picked (topic's) and ours what it is built on.
  EXPECT_TRUE(repo.read("f.txt").starts_with("1\nTWO\n3\n")) << repo.read("f.txt");
  // The settled hunk offers no side any more; the second still does, in the diff and in the
  // three-way view above it, where it is now the file's only conflict.
  EXPECT_FALSE(hunk_take(window, HunkControlKind::TakeTheirs, 0));
  EXPECT_TRUE(hunk_take(window, HunkControlKind::TakeOurs, 1));
  ASSERT_EQ(window.memory().conflict_controls.size(), 5u);
  std::optional<Rect> ours_in_three_way;
  for (const ConflictControl& c : window.memory().conflict_controls) {
    if (c.conflict == 0 && c.kind == HunkControlKind::TakeOurs) ours_in_three_way = c.rect;
  }
  click(window, ours_in_three_way);
  window.frame();
  EXPECT_EQ(repo.read("f.txt"), "1\nTWO\n3\n4\n5\n6\n7\n8\n9\n10\neleven\n12\n");
  click(window, mark_resolved_control(window));
  window.frame();
  click(window, window.memory().continue_button);
  window.frame();
  EXPECT_FALSE(std::filesystem::exists(repo.path() / ".git" / "rebase-merge"));
  EXPECT_EQ(repo.git({"log", "--format=%s", "-3"}), "topic\nmain\nbase\n");
  EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "topic\n");
  EXPECT_EQ(repo.git({"show", "HEAD:f.txt"}), "1\nTWO\n3\n4\n5\n6\n7\n8\n9\n10\neleven\n12\n");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
  EXPECT_FALSE(window.memory().operation_banner);
}

}  // namespace
}  // namespace git_client
namespace git_client {
namespace {

// A branch row's Merge merges that branch into the current one, with git's message; the current
// branch's own row offers none.
TEST_F(ConfirmationWindow, ABranchRowsMergeButtonMergesItIntoTheCurrentBranch) {
  testing::TempRepo repo;
  repo.commit_file("f.txt", "base\n", "base");
  repo.git({"checkout", "-qb", "side"});
  repo.commit_file("g.txt", "side\n", "side work");
  repo.git({"checkout", "-q", "main"});
  repo.commit_file("h.txt", "main\n", "main work");

  WindowDriver window(app_of(repo));
  window.app().set_screen(Screen::Branches);
  window.frame();
  std::optional<Rect> merge_side;
  for (const BranchesControl& c : window.memory().branches_controls) {
    EXPECT_FALSE(c.action == BranchesAction::Merge && c.branch == "main");
    if (c.action == BranchesAction::Merge && c.branch == "side") merge_side = c.rect;
  }
  click(window, merge_side);
  window.frame();
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s%n%P"}),
            "Merge branch 'side'\n" + repo.git({"rev-parse", "HEAD~1"}).substr(0, 40) + " " +
                repo.git({"rev-parse", "side"}));
  // What went right is said as news, not in the colour of a failure; a refusal is a failure.
  const auto said = main_window::status_line(window.app());
  EXPECT_TRUE(said.text.starts_with("Merged side")) << said.text;
  EXPECT_TRUE(said.is_news);
  EXPECT_FALSE(said.is_error);
  window.app().dispatch_operation(varo_actions::kMutation, OPERATION_KIND,
                                  R"({"Merge":{"branch":"no-such-branch"}})");
  EXPECT_TRUE(main_window::status_line(window.app()).is_error);
}

}  // namespace
}  // namespace git_client
namespace git_client {
namespace {

// "Edit…" on a conflict opens its result as both sides, ours then theirs; what is written there
// replaces the conflict in the file, markers and all, and Escape leaves the file alone.
TEST_F(ConfirmationWindow, AConflictsResultIsWrittenByHand) {
  testing::TempRepo repo;
  stop_merge_on_conflict(repo, "f.txt");
  WindowDriver window(app_of(repo));
  const auto edit = [&]() -> std::optional<Rect> {
    for (const ConflictControl& c : window.memory().conflict_controls) {
      if (c.kind == HunkControlKind::WriteResult) return c.rect;
    }
    return std::nullopt;
  };
  click(window, edit());
  ASSERT_TRUE(window.app().conflict_editor().is_open());
  EXPECT_EQ(window.app().conflict_editor().input().text(), "main\nside");
  window.key(varo_ui::Key::Escape);
  EXPECT_FALSE(window.app().conflict_editor().is_open());
  EXPECT_NE(repo.read("f.txt").find("<<<<<<<"), std::string::npos);

  click(window, edit());
  window.app().conflict_editor().input().set_text("main and side");
  varo_ui::KeyPressed save{varo_ui::Key::Enter, 0, {}};
  save.modifiers.ctrl = true;
  window.send(save);
  window.frame();
  EXPECT_FALSE(window.app().conflict_editor().is_open())
      << window.app().conflict_editor().error().value_or("");
  EXPECT_EQ(repo.read("f.txt"), "main and side\n");
}

}  // namespace
}  // namespace git_client
