/*
 * Tests RepositoryWorker on temporary repositories. One test runs a read-only job that fills a
 * CommitChangesCache, with no load after it. Another checks that the cache keeps only its most
 * recent entries. A third holds the first of three operations so the others queue behind it, then
 * checks that all three run in order and share one load. The loaders passed to the worker count
 * their calls and record the touched paths each one receives.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "operations/index_operations.hpp"
#include "repository/load_snapshot.hpp"
#include "testing/temp_repo.hpp"
#include "workers/commit_changes_cache.hpp"
#include "workers/repository_worker.hpp"

namespace git_client {
namespace {

std::string staged_names(const testing::TempRepo& repo) {
  return repo.git({"diff", "--cached", "--name-only"});
}

// The change lists and their diffs (relative commit times may differ between two loads).
bool same_changes(const RepoSnapshot& a, const RepoSnapshot& b) {
  // Fields that depend on relative commit times are left out, so two loads of the same state
  // compare equal.
  return a.name == b.name && a.staged == b.staged && a.unstaged == b.unstaged &&
         a.untracked == b.untracked && a.diffs == b.diffs && a.branches == b.branches;
}

RepositoryJob stage(const std::string& path, std::vector<std::string>& order) {
  // The job's path is empty here, so the caller sets it. The operation records its turn in `order`
  // and reports the one path it staged as touched.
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
  auto cache = std::make_shared<CommitChangesCache>(2);
  ASSERT_TRUE(cache->begin(id));
  // A second begin for an id already being read returns false.
  EXPECT_FALSE(cache->begin(id));  // already being read
  // A null change with a read function makes perform return right after the read, with no load.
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
  ASSERT_TRUE(entry && *entry);
  ASSERT_EQ((*entry)->files.size(), 1u);
  EXPECT_EQ((*entry)->files[0].path, "a.txt");
  EXPECT_FALSE(cache->begin(id));  // kept
}

TEST(CommitChangesCache, KeepsTheMostRecentCommits) {
  // Capacity 2: after a, b and c are delivered, a is dropped. Delivered failures are still kept as
  // entries, so b and c are found.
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
  // The gate holds the first operation on the worker's thread until the other two are queued
  // behind it.
  std::promise<void> gate;
  std::vector<std::string> order;
  const JobId first = worker.submit({repo.str(), [&](const std::string& path) -> ChangeOutcome {
                                       gate.get_future().wait();
                                       order.push_back("a.txt");
                                       return {stage_file(path, "a.txt"), std::nullopt};
                                     }});
  RepositoryJob second = stage("c.txt", order);
  second.path = repo.str();
  RepositoryJob third = stage("b.txt", order);
  third.path = repo.str();
  worker.submit(std::move(second));
  const JobId last = worker.submit(std::move(third));
  // While the first job waits at the gate, the worker reports itself busy and nothing has finished
  // yet.
  EXPECT_TRUE(worker.busy_since());
  EXPECT_TRUE(worker.take_finished().empty());

  gate.set_value();
  worker.wait_until_idle();
  EXPECT_FALSE(worker.busy_since());
  // The jobs run in the order they were submitted (c before b), not in name order.
  EXPECT_EQ(order, (std::vector<std::string>{"a.txt", "c.txt", "b.txt"}));
  EXPECT_EQ(staged_names(repo), "a.txt\nb.txt\nc.txt\n");

  auto finished = worker.take_finished();
  ASSERT_EQ(finished.size(), 3u);
  for (std::size_t i = 0; i < finished.size(); ++i) {
    EXPECT_EQ(finished[i].id, first + i);
    ASSERT_TRUE(finished[i].change);
    EXPECT_TRUE(*finished[i].change);
    // Only the last job loads. Each earlier one sees a job for the same path next and leaves the
    // load to it.
    EXPECT_EQ(finished[i].load_ran, finished[i].id == last);
  }
  ASSERT_TRUE(finished.back().loaded);
  EXPECT_TRUE(same_changes(finished.back().loaded->snapshot, *load_snapshot(repo.str())));
  // The first operation could not say what it touched, so the one load reads everything.
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_FALSE(loads.front());
}

}  // namespace
}  // namespace git_client
