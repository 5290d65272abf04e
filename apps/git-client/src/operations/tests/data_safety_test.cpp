/*
 * Runs each operation below so that it fails against a fresh BusyRepo, and checks that the working
 * tree and index after the call are byte-for-byte what they were before it. Each case may first
 * plant `.git/index.lock`, then runs a checkout, stash apply, hunk stage, hunk unstage or hunk
 * discard. The test asserts the failure before comparing the snapshots, so a case that succeeds by
 * mistake ends the whole test.
 */
#include <gtest/gtest.h>

#include <functional>

#include "operations/branches.hpp"
#include "operations/hunk_operations.hpp"
#include "operations/stash.hpp"
#include "operations/tests/repo_state.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::capture_tree_and_index;
using testing::TempRepo;

// A repository holding every kind of unsaved work at once: staged, unstaged and untracked
// changes, so that a failed operation has something to lose.
struct BusyRepo {
  TempRepo repo;
  BusyRepo() {
    repo.commit_file("a.txt", "a1\na2\na3\n", "first");
    repo.git({"branch", "other"});
    repo.commit_file("a.txt", "b1\nb2\nb3\n", "second");
    repo.write("a.txt", "stashed\n");
    // This stashes the "stashed" edit of a.txt and leaves stash@{0}, which the stash cases apply
    // by index 0.
    repo.git({"stash", "push", "-q"});
    repo.write("staged.txt", "staged\n");
    repo.git({"add", "staged.txt"});
    // The work-tree a.txt now differs from HEAD, from the stash and from branch other, so both
    // checkout and stash apply meet a local change to that path.
    repo.write("a.txt", "local edit that collides\n");
    repo.write("untracked.txt", "untracked\n");
  }
};

TEST(DataSafety, FailedOperationsLeaveTreeAndIndexByteForByte) {
  struct Case {
    std::string name;
    std::function<void(const TempRepo&)> setup;
    std::function<Status(const std::string&)> run;
  };
  const Case cases[] = {
      {"checkout over local changes", {}, [](auto& p) { return checkout_branch(p, "other"); }},
      {"checkout with index locked", [](auto& r) { r.write(".git/index.lock", ""); },
       [](auto& p) { return checkout_branch(p, "other"); }},
      {"stash apply over local changes",
       {},
       [](auto& p) -> Status {
         // apply_stash returns a value as well as a possible error, while `run` must return
         // Status, so only the error is passed on.
         auto applied = apply_stash(p, 0);
         if (!applied) return std::unexpected(applied.error());
         return {};
       }},
      {"stash apply with index locked", [](auto& r) { r.write(".git/index.lock", ""); },
       [](auto& p) -> Status {
         auto applied = apply_stash(p, 0);
         if (!applied) return std::unexpected(applied.error());
         return {};
       }},
      {"stage hunk with index locked", [](auto& r) { r.write(".git/index.lock", ""); },
       [](auto& p) { return stage_hunk(p, "a.txt", 0, false); }},
      {"unstage hunk with index locked", [](auto& r) { r.write(".git/index.lock", ""); },
       [](auto& p) { return stage_hunk(p, "staged.txt", 0, true); }},
      {"hunk out of range", {}, [](auto& p) { return stage_hunk(p, "a.txt", 7, false); }},
      {"discard hunk out of range", {}, [](auto& p) { return discard_hunk(p, "a.txt", 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new repository, so a lock file planted by one case cannot make the next
    // case fail for the wrong reason.
    BusyRepo busy;
    if (c.setup) c.setup(busy.repo);
    const auto before = capture_tree_and_index(busy.repo);
    auto result = c.run(busy.repo.str());
    // Without this assert, a call that succeeded would change the tree and show up only as a
    // confusing snapshot mismatch.
    ASSERT_FALSE(result);
    EXPECT_EQ(capture_tree_and_index(busy.repo), before) << result.error().full();
  }
}

}  // namespace
}  // namespace git_client
