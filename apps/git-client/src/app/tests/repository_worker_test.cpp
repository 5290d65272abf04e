/*
 * Tests for RepositoryWorker, CommitChangesCache and the application's background repository
 * pipeline. Jobs submitted to the worker run one at a time in submission order, and their results
 * are collected with take_finished after wait_until_idle. A job without a change function yields
 * no change and no load, while change jobs queued together share one load that follows the last of
 * them. The application tests drive the same pipeline through settle(): a failed operation must
 * leave the repository as it was and report its message, and the window must show a placeholder
 * state before the first load lands.
 */
#include <gtest/gtest.h>

#include <future>

#include "app/build_application.hpp"
#include "app/commit_changes_cache.hpp"
#include "app/repository_worker.hpp"
#include "app_test_support.hpp"
#include "operations/index_operations.hpp"

namespace git_client {
namespace {

using app_testing::CleanEnvironment;
using app_testing::dispatch;
using varo_actions::DispatchResult;

constexpr std::uint8_t kMutation = 1;

// The output holds one path per line, each ending in a newline, so tests compare whole strings
// such as "a.txt\nb.txt\n".
std::string staged_names(const testing::TempRepo& repo) {
  return repo.git({"diff", "--cached", "--name-only"});
}

// What a failed operation must leave as it was: the index, the work tree and every reference.
std::string repository_state(const testing::TempRepo& repo) {
  // Joins the branch-aware porcelain status with every ref name and object id, so equal strings
  // before and after mean no change to the index, work tree, HEAD or any ref.
  return repo.git({"status", "--porcelain=v2", "--branch"}) +
         repo.git({"for-each-ref", "--format=%(refname) %(objectname)"});
}

// The change lists and their diffs (relative commit times may differ between two loads).
bool same_changes(const RepoSnapshot& a, const RepoSnapshot& b) {
  return a.name == b.name && a.staged == b.staged && a.unstaged == b.unstaged &&
         a.untracked == b.untracked && a.diffs == b.diffs && a.branches == b.branches;
}

// The path is left empty and callers set it. When run, the job records `path` in `order`, which is
// captured by reference and must outlive the job, then stages the file and reports exactly that
// path as touched.
RepositoryJob stage(const std::string& path, std::vector<std::string>& order) {
  return {"", [path, &order](const std::string& repo) -> ChangeOutcome {
            order.push_back(path);
            return {stage_file(repo, path), std::vector<std::string>{path}};
          }};
}

TEST(RepositoryWorker, ReadOnlyJobRunsInTurnAndNoLoadFollows) {
  testing::TempRepo repo;
  const std::string id = repo.commit_file("a.txt", "one\n", "one");
  int loads = 0;
  RepositoryWorker worker([&](const std::string& path, const SharedState&, const TouchedPaths&) {
    ++loads;
    return state_of(*load_snapshot(path));
  });
  // Capacity 2. begin succeeds only for the first claim of an id, so a second claim while the read
  // is outstanding is refused.
  auto cache = std::make_shared<CommitChangesCache>(2);
  ASSERT_TRUE(cache->begin(id));
  EXPECT_FALSE(cache->begin(id));  // already being read
  // The null change slot makes this a read-only job; only the third callable runs, filling the
  // cache.
  RepositoryJob read{repo.str(), nullptr, [&](const std::string& path) {
                       cache->deliver(id, read_commit_changes(path, id));
                     }};
  worker.submit(std::move(read));
  worker.wait_until_idle();
  const auto finished = worker.take_finished();
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_FALSE(finished[0].change);
  EXPECT_FALSE(finished[0].load_ran);
  EXPECT_EQ(loads, 0);
  const CommitChangesEntry entry = cache->find(id);
  // The entry must exist and its delivered result must itself test true.
  ASSERT_TRUE(entry && *entry);
  ASSERT_EQ((*entry)->files.size(), 1u);
  EXPECT_EQ((*entry)->files[0].path, "a.txt");
  EXPECT_FALSE(cache->begin(id));  // kept
}

// Capacity 2 with three deliveries in the order a, b, c: the oldest, a, is evicted, and failed
// reads occupy slots like successful ones.
TEST(CommitChangesCache, KeepsTheMostRecentCommits) {
  CommitChangesCache cache(2);
  for (const char* id : {"a", "b", "c"}) {
    ASSERT_TRUE(cache.begin(id));
    cache.deliver(id, fail("unread"));
  }
  EXPECT_EQ(cache.find("a"), nullptr);
  EXPECT_NE(cache.find("b"), nullptr);
  EXPECT_NE(cache.find("c"), nullptr);
  EXPECT_TRUE(cache.begin("a"));  // dropped, so read again
}

TEST(RepositoryWorker, JobsQueuedWhileOneRunsAllRunInOrderAndShareOneLoad) {
  testing::TempRepo repo;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) repo.commit_file(name, "one\n", name);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) repo.write(name, "two\n");

  std::vector<TouchedPaths> loads;
  RepositoryWorker worker(
      [&](const std::string& path, const SharedState&, const TouchedPaths& touched) {
        loads.push_back(touched);
        return state_of(*load_snapshot(path));
      });
  // The gate holds the first job inside its change, so the second and third are queued while it
  // runs.
  std::promise<void> gate;
  std::vector<std::string> order;
  const JobId first = worker.submit({repo.str(), [&](const std::string& path) -> ChangeOutcome {
                                       gate.get_future().wait();
                                       order.push_back("a.txt");
                                       // A nullopt touched list means the job cannot say what it
                                       // touched, which widens the shared load to the whole
                                       // repository.
                                       return {stage_file(path, "a.txt"), std::nullopt};
                                     }});
  RepositoryJob second = stage("c.txt", order);
  second.path = repo.str();
  RepositoryJob third = stage("b.txt", order);
  third.path = repo.str();
  worker.submit(std::move(second));
  const JobId last = worker.submit(std::move(third));
  EXPECT_TRUE(worker.busy_since());
  EXPECT_TRUE(worker.take_finished().empty());

  gate.set_value();
  worker.wait_until_idle();
  EXPECT_FALSE(worker.busy_since());
  // Run order follows submission (c before b), not path order.
  EXPECT_EQ(order, (std::vector<std::string>{"a.txt", "c.txt", "b.txt"}));
  EXPECT_EQ(staged_names(repo), "a.txt\nb.txt\nc.txt\n");

  auto finished = worker.take_finished();
  ASSERT_EQ(finished.size(), 3u);
  for (std::size_t i = 0; i < finished.size(); ++i) {
    // Ids are consecutive from the first submitted job's id.
    EXPECT_EQ(finished[i].id, first + i);
    ASSERT_TRUE(finished[i].change);
    EXPECT_TRUE(*finished[i].change);
    // Only the last job's result carries load_ran, since the queue's single load runs after it.
    EXPECT_EQ(finished[i].load_ran, finished[i].id == last);
  }
  ASSERT_TRUE(finished.back().loaded);
  EXPECT_TRUE(same_changes(finished.back().loaded->snapshot, *load_snapshot(repo.str())));
  // The first operation could not say what it touched, so the one load reads everything.
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_FALSE(loads.front());
}

// Runs on the real application with Timing::Background, so mutations are queued and land only on
// settle().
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
  // The change is queued, so mutate gives no immediate outcome.
  EXPECT_EQ(app->mutate(change::DeleteBranch{"main"}), std::nullopt);
  EXPECT_TRUE(app->repository_working());
  EXPECT_EQ(app->snapshot(), shown);
  app->settle();
  EXPECT_EQ(repository_state(repo), before);
  ASSERT_TRUE(app->status_message());
  // The message must name main, the branch the second queued mutation targeted.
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
  // Before the first load the placeholder snapshot is named after the repository directory and its
  // lists are empty.
  EXPECT_EQ(app->snapshot().name, repo.path().filename().string());
  EXPECT_TRUE(app->snapshot().staged.empty());
  EXPECT_TRUE(app->needs_redraw());
  app->settle();
  EXPECT_FALSE(app->loading());
  EXPECT_TRUE(same_changes(app->snapshot(), *load_snapshot(repo.str())));
  // After loading, the first staged file is selected.
  EXPECT_EQ(app->selected_change(), (SelectedChange{ChangeArea::Staged, 0}));

  testing::TempDir empty;
  // Making the empty directory current lets the path input's prefilled text be checked against
  // current_path.
  app_testing::ScopedCwd cwd(empty.str());
  auto nothing = build_application_at(empty.str(), Timing::Background);
  // Absence of a repository is known only once the background load has finished.
  EXPECT_FALSE(nothing->no_repository());
  nothing->settle();
  EXPECT_TRUE(nothing->no_repository());
  EXPECT_FALSE(nothing->loading());
  EXPECT_EQ(nothing->path_input().text(), std::filesystem::current_path().string());
}

}  // namespace
}  // namespace git_client
