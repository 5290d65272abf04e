// The application's use of its repository worker: changes queue behind one another and reach
// the window only through its update.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/build_application.hpp"
#include "app_test_support.hpp"
#include "repository/load_snapshot.hpp"

namespace git_client {
namespace {

using app_testing::CleanEnvironment;
using app_testing::dispatch;
using varo_actions::DispatchResult;

constexpr std::uint8_t kMutation = 1;

std::string staged_names(const testing::TempRepo& repo) {
  return repo.git({"diff", "--cached", "--name-only"});
}

// What a failed operation must leave as it was: the index, the work tree and every reference.
// The undo log's own reference is bookkeeping, written before any change is tried.
std::string repository_state(const testing::TempRepo& repo) {
  return repo.git({"status", "--porcelain=v2", "--branch"}) +
         repo.git({"for-each-ref", "--format=%(refname) %(objectname)", "refs/heads", "refs/tags",
                   "refs/remotes", "refs/stash"});
}

// The change lists and their diffs (relative commit times may differ between two loads).
bool same_changes(const RepoSnapshot& a, const RepoSnapshot& b) {
  return a.name == b.name && a.staged == b.staged && a.unstaged == b.unstaged &&
         a.untracked == b.untracked && a.diffs == b.diffs && a.branches == b.branches;
}

TEST(RepositoryWorker, AFailedOperationChangesNothingAndReportsItsMessage) {
  CleanEnvironment clean;
  testing::TempRepo repo;
  repo.commit_file("a.txt", "one\n", "start");
  repo.write("a.txt", "two\n");
  repo.write("new.txt", "fresh\n");
  auto app = build_application_at(repo.str(), Timing::Background);
  app->settle();
  const std::string before = repository_state(repo);
  const RepoSnapshot shown = app->snapshot();

  // Queued one after another; the window keeps what it showed until the update picks them up.
  EXPECT_EQ(dispatch(*app, kMutation, R"({"CheckoutBranch":{"name":"nowhere"}})"),
            DispatchResult::handled());
  EXPECT_EQ(app->mutate(change::DeleteBranch{"main"}), std::nullopt);
  EXPECT_TRUE(app->repository_working());
  EXPECT_EQ(app->snapshot(), shown);
  app->settle();
  EXPECT_EQ(repository_state(repo), before);
  ASSERT_TRUE(app->status_message());
  EXPECT_NE(app->status_message()->find("main"), std::string::npos) << *app->status_message();
  EXPECT_EQ(app->snapshot(), shown);

  // A failure between two successes: both successes land, the status line ends clear.
  app->stage_or_unstage_file(ChangeArea::Unstaged, 0);
  app->mutate(change::CheckoutBranch{"nowhere"});
  app->stage_or_unstage_file(ChangeArea::Untracked, 0);
  app->settle();
  EXPECT_EQ(staged_names(repo), "a.txt\nnew.txt\n");
  EXPECT_EQ(app->snapshot().staged.size(), 2u);
  EXPECT_FALSE(app->status_message());
  EXPECT_FALSE(app->repository_working());
}

TEST(RepositoryWorker, TheWindowStartsBeforeTheFirstLoad) {
  CleanEnvironment clean;
  auto repo = app_testing::repo_with_changes();
  auto app = build_application_at(repo.str(), Timing::Background);
  // Results reach the window only through its update, so this is the first frame's state.
  EXPECT_TRUE(app->loading());
  EXPECT_EQ(app->snapshot().name, repo.path().filename().string());
  EXPECT_TRUE(app->snapshot().staged.empty());
  app->settle();
  EXPECT_FALSE(app->loading());
  EXPECT_TRUE(same_changes(app->snapshot(), *load_snapshot(repo.str())));
  EXPECT_EQ(app->selected_change(), (SelectedChange{ChangeArea::Staged, 0}));

  testing::TempDir empty;
  app_testing::ScopedCwd cwd(empty.str());
  auto nothing = build_application_at(empty.str(), Timing::Background);
  EXPECT_FALSE(nothing->no_repository());
  nothing->settle();
  EXPECT_TRUE(nothing->no_repository());
  EXPECT_FALSE(nothing->loading());
  EXPECT_EQ(nothing->path_input().text(), std::filesystem::current_path().string());

  // A repository that is there but cannot be read: the field holds it, beside the reason.
  testing::TempDir sha256;
  testing::git(sha256.path(), {"init", "-q", "--object-format=sha256", "."});
  auto unreadable = build_application_at(sha256.str(), Timing::Background);
  unreadable->settle();
  EXPECT_TRUE(unreadable->no_repository());
  EXPECT_EQ(unreadable->path_input().text(), sha256.str());
  EXPECT_EQ(unreadable->status_message(),
            sha256.str() + " uses SHA-256 object names, which this version cannot read");
}

}  // namespace
}  // namespace git_client
