/*
 * Tests RepositoryWatcher on a temporary repository. A burst of changes that matter (tracked
 * edits, new files and folders, branch, checkout, commit, removal, ignore-rule edits) must bring
 * exactly one report. Ignored paths and object-store writes must bring none. Reports counts the
 * callbacks made on the watcher's thread. expect_reports compares the count before and after each
 * step, then waits once more to show that no late report trails the burst. The fixture's ignore
 * rules cover build/, out/ and *.o, and it force-adds one tracked file inside build/.
 */
#include "workers/repository_watcher.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>

#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Counts the watcher's reports.
class Reports {
 public:
  // The callback runs on the watcher's thread, so the count changes under the mutex and any
  // waiting test thread is woken.
  std::function<void()> callback() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++count_;
      changed_.notify_all();
    };
  }
  // The number of reports once `at_least` arrived or `limit` passed.
  int wait_for(int at_least, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // With a zero limit this returns the current count at once; the tests use wait_for(n, 0ms) to
    // read the count.
    changed_.wait_for(lock, limit, [&] { return count_ >= at_least; });
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// A quiet time of 100ms and a longest wait of 2000ms: a quick burst is reported once it pauses,
// well before the cap could split it.
constexpr WatchOptions FAST{100ms, 2000ms};

// Long enough for a report the watcher would send: the quiet time and slack for a busy machine.
constexpr auto SETTLE = 700ms;

class RepositoryWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_.write(".gitignore", "build/\nout/\n*.o\n");
    repo_.write("src/main.c", "int main;\n");
    repo_.write("build/keep.txt", "tracked inside an ignored folder\n");
    repo_.git({"add", ".gitignore", "src/main.c"});
    // The forced add leaves a tracked file inside an ignored folder, whose edits must still be
    // reported.
    repo_.git({"add", "-f", "build/keep.txt"});
    repo_.git({"commit", "-q", "-m", "base"});
    // out/ exists before watching begins and is ignored, so later writes into it must stay silent
    // until the rules change.
    fs::create_directories(repo_.path() / "out");
    watcher_ = std::make_unique<RepositoryWatcher>(repo_.str(), reports_.callback(), FAST);
    watcher_->wait_until_watching();
  }

  // Runs `step`, then expects `expected` more reports and no others.
  void expect_reports(const std::string& what, const std::function<void()>& step, int expected) {
    const int before = reports_.wait_for(0, 0ms);
    step();
    // With a report expected, the wait allows SETTLE plus 800ms. With none expected, it waits
    // SETTLE for one report, so any stray report ends the wait early and makes the check fail.
    const int after =
        reports_.wait_for(before + std::max(expected, 1), expected > 0 ? SETTLE + 800ms : SETTLE);
    EXPECT_EQ(after - before, expected) << what;
    // Nothing more trails behind the burst.
    if (expected > 0) {
      // A second full SETTLE wait must bring nothing, so one burst cannot yield two reports.
      EXPECT_EQ(reports_.wait_for(after + 1, SETTLE) - after, 0) << what;
    }
  }

  testing::TempRepo repo_;
  Reports reports_;
  std::unique_ptr<RepositoryWatcher> watcher_;
};

TEST_F(RepositoryWatcherTest, ReportsOneRefreshPerBurstOfChangesThatMatter) {
  const struct {
    std::string what;
    std::function<void(const testing::TempRepo&)> step;
  } cases[] = {
      {"an edit of a tracked file", [](auto& r) { r.write("src/main.c", "int main();\n"); }},
      {"a burst of new files",
       [](auto& r) {
         // Two hundred writes in quick succession must merge, through the quiet time, into a
         // single report.
         for (int i = 0; i < 200; ++i) r.write("src/gen" + std::to_string(i) + ".c", "x\n");
       }},
      {"a file in a folder made after watching began",
       [](auto& r) { r.write("new/deeper/still/file.txt", "x\n"); }},
      {"an edit of a tracked file inside an ignored folder",
       [](auto& r) { r.write("build/keep.txt", "changed\n"); }},
      {"a branch made with git",
       [](auto& r) {
         r.git({"branch", "feature"});
       }},
      {"a checkout",
       [](auto& r) {
         // The cases run in order on one fixture: this checkout uses the branch made by the case
         // before.
         r.git({"checkout", "-q", "feature"});
       }},
      {"a commit",
       [](auto& r) {
         // An empty commit leaves the work tree alone, so only the references in the git folder
         // can report it.
         r.git({"commit", "-q", "--allow-empty", "-m", "empty"});
       }},
      {"a file removed", [](auto& r) { r.remove("src/gen0.c"); }},
  };
  // Each case gets its own expect_reports, whose waits keep the bursts apart.
  for (const auto& c : cases)
    expect_reports(
        c.what, [&] { c.step(repo_); }, 1);
  // The folder made above is watched too.
  expect_reports(
      "a file in a nested folder made earlier",
      [&] { repo_.write("new/deeper/still/other.txt", "x\n"); }, 1);
}

TEST_F(RepositoryWatcherTest, IgnoredPathsAndObjectsAreNotReported) {
  const struct {
    std::string what;
    std::function<void(const testing::TempRepo&)> step;
  } cases[] = {
      {"thousands of files in an ignored folder",
       [](auto& r) {
         for (int i = 0; i < 2000; ++i) r.write("out/obj" + std::to_string(i) + ".tmp", "x\n");
       }},
      {"files beside a tracked file in an ignored folder",
       [](auto& r) {
         for (int i = 0; i < 100; ++i) r.write("build/obj" + std::to_string(i) + ".tmp", "x\n");
       }},
      {"ignored files beside tracked ones",
       [](auto& r) {
         for (int i = 0; i < 100; ++i) r.write("src/unit" + std::to_string(i) + ".o", "x\n");
       }},
      {"a new ignored folder's files", [](auto& r) { r.write("build/deep/er/a.tmp", "x\n"); }},
      {"objects written to the object store",
       [](auto& r) {
         // The blob file is in ignored build/, so only hash-object's write to the object store
         // could cause a report.
         r.write("build/blob.tmp", "not yet in the store\n");
         r.git({"hash-object", "-w", "build/blob.tmp"});
       }},
  };
  for (const auto& c : cases)
    expect_reports(
        c.what, [&] { c.step(repo_); }, 0);
}

TEST_F(RepositoryWatcherTest, ChangedIgnoreRulesAreFollowed) {
  expect_reports(
      "a file in a folder still ignored", [&] { repo_.write("out/a.txt", "x\n"); }, 0);
  // Editing .gitignore is itself reported. The new rules no longer ignore out/, so files written
  // there afterwards are reported.
  expect_reports(
      "the rules change", [&] { repo_.write(".gitignore", "build/\n*.o\n"); }, 1);
  expect_reports(
      "a file in a folder no longer ignored", [&] { repo_.write("out/now-seen.txt", "x\n"); }, 1);
}

// A burst that never pauses is still reported after the longest wait, not only when it ends.
TEST(RepositoryWatcher, EndlessBurstIsReportedAfterTheLongestWait) {
  testing::TempRepo repo;
  Reports reports;
  // Writes come every 20ms for 1500ms and never leave 200ms of quiet. Only the 500ms longest wait
  // can report them, so at least two reports arrive during the loop.
  RepositoryWatcher watcher(repo.str(), reports.callback(), {200ms, 500ms});
  watcher.wait_until_watching();
  const auto end = std::chrono::steady_clock::now() + 1500ms;
  int i = 0;
  while (std::chrono::steady_clock::now() < end) {
    repo.write("busy.txt", std::to_string(++i));
    std::this_thread::sleep_for(20ms);
  }
  // The count is read without waiting, right after the writes stop.
  EXPECT_GE(reports.wait_for(2, 0ms), 2);
}

TEST(RepositoryWatcher, ReportsOnceWhenWatchingBeginsIfAsked) {
  testing::TempRepo repo;
  Reports reports;
  WatchOptions options = FAST;
  options.report_when_watching = true;
  RepositoryWatcher watcher(repo.str(), reports.callback(), options);
  // With report_when_watching set, one report comes with no change made; the second wait shows
  // that only one comes.
  EXPECT_EQ(reports.wait_for(1, 2000ms), 1);
  EXPECT_EQ(reports.wait_for(2, SETTLE), 1);
}

TEST(RepositoryWatcher, NoRepositoryMeansNoWatching) {
  testing::TempDir dir;
  Reports reports;
  // For a missing path, wait_until_watching still returns because watching failed, and no report
  // follows.
  RepositoryWatcher watcher((dir.path() / "missing").string(), reports.callback(), FAST);
  watcher.wait_until_watching();
  EXPECT_EQ(reports.wait_for(1, 300ms), 0);
}

}  // namespace
}  // namespace git_client
