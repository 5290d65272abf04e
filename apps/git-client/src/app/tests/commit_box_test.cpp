/*
 * Exercises the commit box of applications built on temporary repositories: how toggling amend
 * swaps the message, amending HEAD, the two confirmations before amending a pushed commit,
 * reporting and skipping a failing hook, amending through a dispatched Commit, and amending the
 * demonstration snapshot in memory. Each repository test starts from CleanEnvironment and
 * repo_with_changes, so a.txt is the only staged file at commit time.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/build_application.hpp"
#include "app_test_support.hpp"
#include "screenshots/sample_repository.hpp"

namespace git_client {
namespace {

using app_testing::CleanEnvironment;
using app_testing::dispatch;
using varo_actions::DispatchResult;

// Control type passed to dispatch; kNone is passed to commit_button when nothing is being
// confirmed.
constexpr std::uint8_t kMutation = 1;
const PendingConfirmation kNone = PendingConfirmation::none();

// git log with %B ends the message with a newline after the body, so tests expect a one-line
// message followed by two newlines.
std::string head_message(const testing::TempRepo& repo) {
  return repo.git({"log", "-1", "--format=%B"});
}

// Writes a shell hook and marks it 0755 because git skips hooks that are not executable; the
// ofstream temporary is closed at the end of its statement, before chmod.
void write_hook(const testing::TempRepo& repo, const std::string& name, const std::string& body) {
  const auto folder = repo.path() / ".git" / "hooks";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / name) << "#!/bin/sh\n" << body;
  ::chmod((folder / name).c_str(), 0755);
}

TEST(CommitBox, AmendFillsInHeadsMessageAndTakesItBackUntouched) {
  CleanEnvironment clean;
  auto repo = app_testing::repo_with_changes();
  auto app = build_application_at(repo.str());
  // Switching amend on keeps the typed draft aside and loads HEAD's message; switching it off
  // brings the draft back only if that message was not edited.
  app->commit_input().set_text("draft");
  app->toggle_amend();
  EXPECT_TRUE(app->commit_choices().amend);
  EXPECT_EQ(app->commit_input().text(), "start");
  app->toggle_amend();
  EXPECT_FALSE(app->commit_choices().amend);
  EXPECT_EQ(app->commit_input().text(), "draft");
  // An edited message stays when amend is switched off.
  app->toggle_amend();
  app->commit_input().set_text("start, edited");
  app->toggle_amend();
  EXPECT_EQ(app->commit_input().text(), "start, edited");
}

TEST(CommitBox, AmendReplacesTheLastCommitAndTheChoicesLastOneCommit) {
  CleanEnvironment clean;
  auto repo = app_testing::repo_with_changes();
  auto app = build_application_at(repo.str());
  const auto replaced = repo.head_id();
  app->toggle_amend();
  // Skip hooks is set as well, so the final checks show that both choices reset after a successful
  // commit.
  app->toggle_skip_hooks();
  app->commit_input().set_text("start, with a.txt");
  app->commit_button(kNone);
  EXPECT_EQ(app->status_message(), std::nullopt);
  EXPECT_NE(repo.head_id(), replaced);
  // A count of 1 proves HEAD was replaced rather than a second commit added.
  EXPECT_EQ(repo.git({"rev-list", "--count", "HEAD"}), "1\n");
  EXPECT_EQ(head_message(repo), "start, with a.txt\n\n");
  // The staged a.txt change is folded into the amended commit.
  EXPECT_EQ(repo.git({"show", "HEAD:a.txt"}), "one changed\n");
  EXPECT_FALSE(app->commit_choices().amend);
  EXPECT_FALSE(app->commit_choices().skip_hooks);
}

TEST(CommitBox, APushedCommitIsAmendedOnlyAfterTwoConfirmations) {
  CleanEnvironment clean;
  testing::TempDir origin;
  // A bare origin on main lets the push create origin/main, which then contains HEAD.
  testing::git(origin.path(), {"init", "-q", "--bare", "-b", "main"});
  auto repo = app_testing::repo_with_changes();
  repo.git({"remote", "add", "origin", origin.str()});
  repo.git({"push", "-q", "-u", "origin", "main"});
  const auto pushed = repo.head_id();
  auto app = build_application_at(repo.str());
  app->toggle_amend();
  app->commit_input().set_text("start, rewritten");

  // The first press refuses, stores a pending confirmation and relabels the button, leaving HEAD
  // untouched.
  app->commit_button(kNone);
  EXPECT_EQ(app->status_message(), "The commit is on origin/main. Amend anyway?");
  EXPECT_EQ(app->pending_confirmation(), PendingConfirmation::amend_pushed());
  EXPECT_EQ(app->commit_button_override(), "Amend anyway");
  EXPECT_EQ(repo.head_id(), pushed);

  // Passing the pending state back moves to the second confirmation with still no commit; only the
  // third press, carrying amend_pushed_again, amends and clears it.
  app->commit_button(app->pending_confirmation());
  EXPECT_EQ(app->pending_confirmation(), PendingConfirmation::amend_pushed_again());
  EXPECT_EQ(app->commit_button_override(), "Confirm amend");
  EXPECT_EQ(repo.head_id(), pushed);

  app->commit_button(app->pending_confirmation());
  EXPECT_NE(repo.head_id(), pushed);
  EXPECT_EQ(head_message(repo), "start, rewritten\n\n");
  EXPECT_EQ(app->pending_confirmation(), kNone);
}

TEST(CommitBox, AFailingHookStopsTheCommitAndItsLastLinesAreShown) {
  CleanEnvironment clean;
  auto repo = app_testing::repo_with_changes();
  // The hook prints one line to stdout and one to stderr and exits 1; both lines appear in the
  // captured output in that order, without the trailing newline.
  write_hook(repo, "pre-commit",
             "echo 'checking a.txt'\necho 'a.txt: tab in indent' >&2\nexit 1\n");
  auto app = build_application_at(repo.str());
  const auto before = repo.head_id();
  app->commit_input().set_text("change a");
  app->commit_button(kNone);
  EXPECT_EQ(app->status_message(), "Commit stopped: the pre-commit hook failed (exit status 1)");
  EXPECT_EQ(repo.head_id(), before);
  ASSERT_TRUE(app->hook_output());
  EXPECT_EQ(app->hook_output()->title, "pre-commit hook failed (exit status 1)");
  EXPECT_EQ(app->hook_output()->output, "checking a.txt\na.txt: tab in indent");
  EXPECT_FALSE(app->hook_output()->expanded);
  app->toggle_hook_output();
  EXPECT_TRUE(app->hook_output()->expanded);
  // The message survives a failed commit so it can be retried.
  EXPECT_EQ(app->commit_input().text(), "change a");

  // With hooks skipped the same commit goes through and the hook output panel is cleared.
  app->toggle_skip_hooks();
  app->commit_button(kNone);
  EXPECT_NE(repo.head_id(), before);
  EXPECT_FALSE(app->hook_output());
}

TEST(CommitBox, ThePaletteAmends) {
  CleanEnvironment clean;
  auto repo = app_testing::repo_with_changes();
  auto app = build_application_at(repo.str());
  const auto replaced = repo.head_id();
  // amend set to true in the JSON amends just as the toggle does, leaving one commit.
  EXPECT_EQ(dispatch(*app, kMutation, R"({"Commit":{"message":"amended","amend":true}})"),
            DispatchResult::handled());
  EXPECT_NE(repo.head_id(), replaced);
  EXPECT_EQ(repo.git({"rev-list", "--count", "HEAD"}), "1\n");
  EXPECT_EQ(head_message(repo), "amended\n\n");
}

TEST(CommitBox, TheDemonstrationRepositoryAmendsInMemory) {
  CleanEnvironment clean;
  GitClientApp app(sample_snapshot());
  const auto& commits = app.snapshot().commits;
  // HEAD is the commit whose first ref label is Head; the find_if result is dereferenced
  // unchecked, so the sample must contain one.
  const auto head = *std::find_if(commits.begin(), commits.end(), [](const CommitInfo& c) {
    return !c.refs.empty() && c.refs.front().kind == RefKind::Head;
  });
  const std::size_t count = app.snapshot().commits.size();
  app.toggle_amend();
  // The loaded message is the summary, followed by a blank line and the body when there is a body.
  EXPECT_EQ(app.commit_input().text(),
            head.body.empty() ? head.summary : head.summary + "\n\n" + head.body);
  app.commit_input().set_text("Reworded");
  app.commit_button(kNone);
  EXPECT_EQ(app.status_message(), std::nullopt);
  // The amended commit sits at the front with HEAD's parents and a new id, the commit count is
  // unchanged, and the staged list empties as after a normal commit.
  const auto& amended = app.snapshot().commits.front();
  EXPECT_EQ(amended.summary, "Reworded");
  EXPECT_EQ(amended.parents, head.parents);
  EXPECT_NE(amended.id, head.id);
  EXPECT_EQ(app.snapshot().commits.size(), count);
  EXPECT_TRUE(app.snapshot().staged.empty());
}

}  // namespace
}  // namespace git_client
