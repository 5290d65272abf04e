/*
 * Tests create_branch, delete_branch and checkout_branch on real repositories. The git command
 * line sets up state and, in some tests, replays the same step on a second repository to give the
 * expected outcome. Each failure is checked for its outermost error text, for whether it wraps a
 * cause, and, through capture_state, for leaving the repository unchanged. Successes are checked
 * through HEAD's symbolic ref, the commit it names, file contents and status output.
 */
#include <gtest/gtest.h>

#include <git2.h>

#include <functional>

#include "operations/branches.hpp"
#include "operations/tests/repo_state.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::capture_state;
using testing::TempDir;
using testing::TempRepo;

// NUL-separated status listing every untracked file, so states compare exactly, odd bytes in names
// included.
std::string porcelain(const TempRepo& repo) {
  return repo.git({"status", "--porcelain=v1", "-z", "--untracked-files=all"});
}

// The full ref HEAD points at plus a newline, or empty when HEAD is detached, since -q makes
// symbolic-ref fail without a message.
std::string symbolic_head(const TempRepo& repo) {
  return testing::git_result(repo.path(), {"symbolic-ref", "-q", "HEAD"}).out;
}

TEST(CreateBranch, ChecksOutNewBranchKeepingChanges) {
  TempRepo repo;
  const auto head = repo.commit_file("a.txt", "a\n", "first");
  // A staged edit, a different working-tree edit and an untracked file, so the new branch must
  // carry each kind of change across unchanged.
  repo.write("a.txt", "staged\n");
  repo.git({"add", "a.txt"});
  repo.write("a.txt", "worktree\n");
  repo.write("new.txt", "untracked\n");
  const auto before = porcelain(repo);
  // Tree and index entries are captured too, since status alone would not show a staged blob's
  // content.
  const auto tree = testing::capture_tree_and_index(repo).files;

  ASSERT_TRUE(create_branch(repo.str(), "feature/x"));
  EXPECT_EQ(symbolic_head(repo), "refs/heads/feature/x\n");
  EXPECT_EQ(repo.head_id(), head);
  EXPECT_EQ(porcelain(repo), before);
  EXPECT_EQ(testing::capture_tree_and_index(repo).files, tree);
  // main stays at its commit; only HEAD moved to the new branch.
  EXPECT_EQ(repo.git({"rev-parse", "main"}), head + "\n");
}

TEST(CreateBranch, FromDetachedHeadStartsAtThatCommit) {
  TempRepo repo;
  const auto first = repo.commit_file("a.txt", "a\n", "first");
  repo.commit_file("a.txt", "b\n", "second");
  // Detached at the older commit, so the new branch must start there and not at main.
  repo.git({"checkout", "-q", "--detach", first});
  ASSERT_TRUE(create_branch(repo.str(), "old"));
  EXPECT_EQ(symbolic_head(repo), "refs/heads/old\n");
  EXPECT_EQ(repo.head_id(), first);
}

TEST(CreateBranch, NoBranchIsLeftWhenItsCheckoutFails) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  // An existing index.lock makes the checkout step fail; the new ref must then be gone and the
  // rest of the state as before.
  repo.write(".git/index.lock", "");
  const auto before = testing::capture_state(repo);
  auto result = create_branch(repo.str(), "x");
  ASSERT_FALSE(result);
  // outermost is the context create_branch adds; sentence is the user-facing text for the lock
  // failure.
  EXPECT_EQ(result.error().outermost(), "checkout tree for x");
  EXPECT_EQ(result.error().sentence(),
            "Another git process is running (index.lock exists); try again when it has finished");
  // rev-parse --verify exits non-zero when the ref does not exist.
  EXPECT_NE(
      testing::git_result(repo.path(), {"rev-parse", "--verify", "-q", "refs/heads/x"}).exit_status,
      0);
  EXPECT_EQ(testing::capture_state(repo), before);
}

TEST(DeleteBranch, DeletesLocalBranchAndAnyWhenDetached) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.git({"branch", "other"});
  ASSERT_TRUE(delete_branch(repo.str(), "other"));
  EXPECT_EQ(repo.git({"for-each-ref", "--format=%(refname)", "refs/heads"}), "refs/heads/main\n");
  // With HEAD detached no branch is checked out, so even main may be deleted.
  repo.git({"checkout", "-q", "--detach"});
  ASSERT_TRUE(delete_branch(repo.str(), "main"));
  EXPECT_EQ(repo.git({"for-each-ref", "--format=%(refname)", "refs/heads"}), "");
}

TEST(CheckoutBranch, LocalAttachesAnythingElseDetaches) {
  TempRepo repo;
  const auto first = repo.commit_file("a.txt", "a\n", "first");
  repo.git({"branch", "other"});
  const auto second = repo.commit_file("a.txt", "b\n", "second");
  // A remote-tracking ref at the first commit, to check checking out a name that is not a local
  // branch.
  repo.git({"update-ref", "refs/remotes/origin/main", first});

  ASSERT_TRUE(checkout_branch(repo.str(), "other"));
  EXPECT_EQ(symbolic_head(repo), "refs/heads/other\n");
  EXPECT_EQ(repo.read("a.txt"), "a\n");

  ASSERT_TRUE(checkout_branch(repo.str(), "main"));
  // Asked to detach, the remote-tracking name puts HEAD at its commit with no branch attached.
  ASSERT_TRUE(checkout_branch(repo.str(), "origin/main", /*detach=*/true));
  EXPECT_EQ(symbolic_head(repo), "");
  EXPECT_EQ(repo.head_id(), first);
  EXPECT_EQ(repo.read("a.txt"), "a\n");

  // detach also works on a local branch name: HEAD moves to its commit without attaching to it.
  ASSERT_TRUE(checkout_branch(repo.str(), "main", /*detach=*/true));
  EXPECT_EQ(symbolic_head(repo), "");
  EXPECT_EQ(repo.head_id(), second);

  // A raw commit id is no branch, so HEAD ends up detached without detach being asked for.
  ASSERT_TRUE(checkout_branch(repo.str(), second));
  EXPECT_EQ(symbolic_head(repo), "");
  EXPECT_EQ(repo.head_id(), second);
  EXPECT_EQ(porcelain(repo), "");
}

// A branch and a tag of the same name: git takes the name for the branch, whichever commit the
// tag names.
TEST(CheckoutBranch, BranchNamedLikeTagWins) {
  // The operation under test, and the git arguments the second repository runs to show what git
  // itself does with the same name.
  struct Case {
    std::string name;
    std::function<Status(const std::string&)> run;
    std::vector<std::string> git_does;
  };
  const Case cases[] = {
      {"checkout",
       [](auto& p) { return checkout_branch(p, "other"); },
       {"checkout", "-q", "other"}},
      {"create",
       [](auto& p) { return create_branch(p, "feature"); },
       {"checkout", "-q", "-b", "feature"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    TempRepo oracle;
    // Both repositories get the same history: tags at the first commit, branch other at the
    // second, HEAD detached at the first. a.txt differs between the two commits, so it shows which
    // one a name resolved to.
    for (const TempRepo* r : {&repo, &oracle}) {
      r->commit_file("a.txt", "a\n", "first");
      r->git({"tag", "other"});
      r->git({"tag", "feature"});
      r->commit_file("a.txt", "b\n", "second");
      r->git({"branch", "other"});
      r->git({"checkout", "-q", "--detach", "main~1"});
    }
    ASSERT_TRUE(c.run(repo.str()));
    oracle.git(c.git_does);
    EXPECT_EQ(symbolic_head(repo), symbolic_head(oracle));
    // The name must not be taken as the tag and leave HEAD detached.
    EXPECT_NE(symbolic_head(repo), "");
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), oracle.git({"log", "-1", "--format=%s"}));
    EXPECT_EQ(repo.read("a.txt"), oracle.read("a.txt"));
    EXPECT_EQ(porcelain(repo), "");
  }
}

TEST(CheckoutBranch, ConflictingLocalChangesChangeNothing) {
  // a.txt differs between main and other and has a local edit, so switching would overwrite the
  // edit; the untracked file must survive too.
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.git({"branch", "other"});
  repo.commit_file("a.txt", "b\n", "second");
  repo.write("a.txt", "local edit\n");
  repo.write("untracked.txt", "u\n");
  const auto status_before = porcelain(repo);
  const auto before = capture_state(repo);

  auto result = checkout_branch(repo.str(), "other");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().outermost(), "checkout tree for other");
  // The checkout failure is wrapped, so the underlying cause is kept.
  EXPECT_NE(result.error().cause(), nullptr);
  EXPECT_EQ(porcelain(repo), status_before);
  EXPECT_EQ(capture_state(repo), before);
}

// The upstream's short name plus a newline, or empty when the branch has none.
std::string upstream_of(const TempRepo& repo, const std::string& branch) {
  return testing::git_result(repo.path(), {"rev-parse", "--abbrev-ref", branch + "@{upstream}"})
      .out;
}

TEST(CheckoutBranch, RemoteBranchBecomesTrackingBranch) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  const auto feature = repo.commit_file("a.txt", "feature\n", "feature");
  // The remote is only configured, and nothing in this test fetches from it; the origin refs below
  // are written directly.
  repo.git({"remote", "add", "origin", "https://example.invalid/project.git"});
  repo.git({"update-ref", "refs/remotes/origin/feature", feature});
  repo.git({"update-ref", "refs/remotes/origin/nested/topic", feature});
  // Local main goes back to the first commit, so the checkout must change a.txt to the feature
  // content.
  repo.git({"reset", "-q", "--hard", "HEAD~1"});
  repo.write("untracked.txt", "u\n");

  ASSERT_TRUE(checkout_branch(repo.str(), "origin/feature"));
  EXPECT_EQ(symbolic_head(repo), "refs/heads/feature\n");
  EXPECT_EQ(repo.head_id(), feature);
  EXPECT_EQ(upstream_of(repo, "feature"), "origin/feature\n");
  EXPECT_EQ(repo.read("a.txt"), "feature\n");
  // Only the untracked file is listed; the explicit length keeps the NUL that -z ends each entry
  // with.
  EXPECT_EQ(porcelain(repo), std::string("?? untracked.txt\0", 17));

  // Back to main, then again: the existing tracking branch is checked out, not moved.
  ASSERT_TRUE(checkout_branch(repo.str(), "main"));
  // A commit on top of feature that origin/feature lacks; putting the local branch there shows the
  // second checkout uses the branch as it is rather than resetting it. substr(0, 40) drops
  // commit-tree's trailing newline from the hex id.
  const auto ahead = repo.git({"commit-tree", "-p", feature, "-m", "ahead", "HEAD^{tree}"});
  repo.git({"update-ref", "refs/heads/feature", ahead.substr(0, 40)});
  ASSERT_TRUE(checkout_branch(repo.str(), "origin/feature"));
  EXPECT_EQ(symbolic_head(repo), "refs/heads/feature\n");
  EXPECT_EQ(repo.head_id(), ahead.substr(0, 40));

  // The local name is everything after the remote's name, slashes included, and it tracks the full
  // remote branch.
  ASSERT_TRUE(checkout_branch(repo.str(), "origin/nested/topic"));
  EXPECT_EQ(symbolic_head(repo), "refs/heads/nested/topic\n");
  EXPECT_EQ(upstream_of(repo, "nested/topic"), "origin/nested/topic\n");
}

TEST(DeleteBranch, UnmergedRefusedUnlessForcedOrInUpstream) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  // unmerged gets a commit main lacks; pushed points at the same commit and, once set, its
  // upstream contains it.
  repo.git({"checkout", "-qb", "unmerged"});
  const auto own = repo.commit_file("u.txt", "u\n", "only here");
  repo.git({"checkout", "-qb", "pushed"});
  repo.git({"remote", "add", "origin", "https://example.invalid/project.git"});
  repo.git({"update-ref", "refs/remotes/origin/pushed", own});
  repo.git({"branch", "--set-upstream-to=origin/pushed"});
  repo.git({"checkout", "-q", "main"});

  // The refusal must change nothing, the branch included.
  const auto before = capture_state(repo);
  auto refused = delete_branch(repo.str(), "unmerged");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().outermost(), "branch unmerged is not fully merged");
  EXPECT_EQ(capture_state(repo), before);

  // Not in HEAD, but in its upstream: deleted, as `git branch -d` does.
  ASSERT_TRUE(delete_branch(repo.str(), "pushed")) << "merged into its upstream";
  // force skips the merged check, so the branch is deleted although main does not contain its
  // commit.
  ASSERT_TRUE(delete_branch(repo.str(), "unmerged", /*force=*/true));
  EXPECT_EQ(repo.git({"for-each-ref", "--format=%(refname)", "refs/heads"}), "refs/heads/main\n");
}

TEST(Branches, FailuresChangeNothing) {
  // setup may be empty and is then skipped; wraps says whether the error carries an underlying
  // cause.
  struct Case {
    std::string name;
    std::function<void(const TempRepo&)> setup;
    std::function<Status(const std::string&)> run;
    std::string text;  // "*" prefix: starts with the rest
    bool wraps;
  };
  // Deletes every branch and remote ref the fixture made, leaving HEAD on an unborn main as in a
  // repository with no commits.
  const auto fresh_repo = [](const TempRepo& r) {
    r.git({"update-ref", "-d", "refs/heads/main"});
    r.git({"update-ref", "-d", "refs/heads/other"});
    r.git({"update-ref", "-d", "refs/remotes/origin/main"});
  };
  // A name that is not valid UTF-8 but that git accepts for a branch.
  const std::string latin1 = "caf\xE9";
  // Covers git's ref-name rules, existing and current branches, unknown names and locked files.
  // The NUL entries show the whole name is used, bytes after the NUL included, so "main\0" is
  // reported as unknown and not taken for the checked-out main. wraps is false for refusals from
  // the operation's own checks, which have no underlying cause.
  const Case cases[] = {
      {"create: empty",
       {},
       [](auto& p) { return create_branch(p, " \t\n"); },
       "empty branch name",
       false},
      {"create: no commits", fresh_repo, [](auto& p) { return create_branch(p, "x"); },
       "no HEAD to branch from", true},
      {"create: HEAD names a tree",
       [](const TempRepo& r) {
         // HEAD now holds a tree id, so it resolves, but not to a commit a branch can start from.
         r.write(".git/HEAD", r.git({"rev-parse", "HEAD^{tree}"}));
       },
       [](auto& p) { return create_branch(p, "x"); }, "no HEAD to branch from", true},
      {"create: exists",
       {},
       [](auto& p) { return create_branch(p, "other"); },
       "create branch other",
       true},
      {"create: current exists",
       {},
       [](auto& p) { return create_branch(p, "main"); },
       "create branch main",
       true},
      {"create: double dot",
       {},
       [](auto& p) { return create_branch(p, "bad..name"); },
       "create branch bad..name",
       true},
      {"create: space",
       {},
       [](auto& p) { return create_branch(p, "with space"); },
       "create branch with space",
       true},
      {"create: lock suffix",
       {},
       [](auto& p) { return create_branch(p, "x.lock"); },
       "create branch x.lock",
       true},
      {"create: reflog syntax",
       {},
       [](auto& p) { return create_branch(p, "a@{1}"); },
       "create branch a@{1}",
       true},
      {"create: leading dash",
       {},
       [](auto& p) { return create_branch(p, "-x"); },
       "create branch -x",
       true},
      {"create: HEAD",
       {},
       [](auto& p) { return create_branch(p, "HEAD"); },
       "create branch HEAD",
       true},
      {"create: NUL",
       {},
       [](auto& p) { return create_branch(p, std::string("other\0x", 7)); },
       std::string("create branch other\0x", 21),
       true},
      {"delete: current",
       {},
       [](auto& p) { return delete_branch(p, "main"); },
       "cannot delete the checked-out branch main",
       false},
      {"delete: remote-tracking",
       {},
       [](auto& p) { return delete_branch(p, "origin/main"); },
       "no such local branch origin/main",
       true},
      {"delete: unknown",
       {},
       [](auto& p) { return delete_branch(p, "nope"); },
       "no such local branch nope",
       true},
      {"delete: NUL hiding the current branch",
       {},
       [](auto& p) { return delete_branch(p, std::string("main\0", 5)); },
       std::string("no such local branch main\0", 26),
       true},
      {"delete: ref locked", [](const TempRepo& r) { r.write(".git/refs/heads/other.lock", ""); },
       [](auto& p) { return delete_branch(p, "other"); }, "delete branch other", true},
      {"delete: not merged",
       [](const TempRepo& r) {
         // ahead points at a new commit with HEAD as parent and HEAD's tree, so HEAD does not
         // contain it.
         r.git({"branch", "ahead",
                r.git({"commit-tree", "-p", "HEAD", "-m", "x", "HEAD^{tree}"}).substr(0, 40)});
       },
       [](auto& p) { return delete_branch(p, "ahead"); }, "branch ahead is not fully merged",
       false},
      {"delete: not merged into its upstream either",
       [](const TempRepo& r) {
         r.git({"branch", "ahead",
                r.git({"commit-tree", "-p", "HEAD", "-m", "x", "HEAD^{tree}"}).substr(0, 40)});
         // Its upstream origin/main is the first commit, behind HEAD, so the upstream does not
         // contain ahead either.
         r.git({"branch", "--set-upstream-to=origin/main", "ahead"});
       },
       [](auto& p) { return delete_branch(p, "ahead"); }, "branch ahead is not fully merged",
       false},
      {"delete: forced, unknown",
       {},
       [](auto& p) { return delete_branch(p, "nope", true); },
       "no such local branch nope",
       true},
      {"checkout remote: local branch of that name tracks nothing",
       [](const TempRepo& r) {
         // origin/other exists while a local other with no upstream is already there; the checkout
         // must not take that branch over.
         r.git({"update-ref", "refs/remotes/origin/other", "main"});
       },
       [](auto& p) { return checkout_branch(p, "origin/other"); },
       "a local branch other already exists and does not track origin/other", false},
      {"checkout remote: local branch tracks another",
       [](const TempRepo& r) {
         r.git({"update-ref", "refs/remotes/origin/other", "main"});
         // other now tracks origin/main, which is still not origin/other.
         r.git({"branch", "--set-upstream-to=origin/main", "other"});
       },
       [](auto& p) { return checkout_branch(p, "origin/other"); },
       "a local branch other already exists and does not track origin/other", false},
      {"checkout remote: local changes in the way",
       [](const TempRepo& r) {
         // origin/feature at the first commit has a different a.txt, so the local edit blocks the
         // checkout of the new feature branch.
         r.git({"update-ref", "refs/remotes/origin/feature", "main~1"});
         r.write("a.txt", "local edit\n");
       },
       [](auto& p) { return checkout_branch(p, "origin/feature"); }, "checkout tree for feature",
       true},
      {"checkout remote: unknown",
       {},
       [](auto& p) { return checkout_branch(p, "origin/nope"); },
       "no such branch origin/nope",
       true},
      {"checkout detached: unknown",
       {},
       [](auto& p) { return checkout_branch(p, "nope", true); },
       "no such branch nope",
       true},
      {"checkout: unknown",
       {},
       [](auto& p) { return checkout_branch(p, "nope"); },
       "no such branch nope",
       true},
      {"checkout: NUL",
       {},
       [](auto& p) { return checkout_branch(p, std::string("other\0", 6)); },
       std::string("no such branch other\0", 21),
       true},
      {"checkout: index locked", [](const TempRepo& r) { r.write(".git/index.lock", ""); },
       [](auto& p) { return checkout_branch(p, "other"); }, "checkout tree for other", true},
      {"checkout: name not UTF-8",
       [latin1](const TempRepo& r) {
         // The branch exists under its raw bytes, so the failure comes from the name's encoding
         // rather than from a missing ref.
         r.git({"branch", latin1, "other"});
       },
       [latin1](auto& p) { return checkout_branch(p, latin1); },
       "branch ref name is not valid UTF-8", true},
  };
  // Each case starts from main at the second commit, other and origin/main at the first, and an
  // untracked b.txt that must survive.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    const auto first = repo.commit_file("a.txt", "a\n", "first");
    repo.git({"branch", "other"});
    repo.commit_file("a.txt", "b\n", "second");
    repo.git({"remote", "add", "origin", "https://example.invalid/project.git"});
    repo.git({"update-ref", "refs/remotes/origin/main", first});
    repo.write("b.txt", "untracked\n");
    if (c.setup) c.setup(repo);
    const auto before = capture_state(repo);
    auto result = c.run(repo.str());
    ASSERT_FALSE(result);
    if (c.text.starts_with("*")) {
      EXPECT_TRUE(result.error().outermost().starts_with(c.text.substr(1)));
    } else {
      EXPECT_EQ(result.error().outermost(), c.text) << result.error().full();
    }
    EXPECT_EQ(result.error().cause() != nullptr, c.wraps) << result.error().full();
    // Every failure, whatever its step, must leave refs, index and files as they were.
    EXPECT_EQ(capture_state(repo), before);
  }
}

// Moving HEAD is the last step: when it fails the working tree already shows the target.
TEST(CheckoutBranch, HeadThatCannotMoveIsAPlainError) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.git({"branch", "other"});
  repo.commit_file("a.txt", "b\n", "second");
  // HEAD.lock blocks only the final HEAD update, after the tree has been written.
  repo.write(".git/HEAD.lock", "");
  auto result = checkout_branch(repo.str(), "other");
  ASSERT_FALSE(result);
  // No cause: the lock error is returned as it is, carrying libgit2's GIT_ELOCKED code.
  EXPECT_EQ(result.error().cause(), nullptr);
  EXPECT_EQ(result.error().git_code(), GIT_ELOCKED);
  // HEAD still names main although the files already show other.
  EXPECT_EQ(symbolic_head(repo), "refs/heads/main\n");
}

TEST(Branches, NoRepositoryAtPath) {
  TempDir dir;
  // Each operation runs on a folder that is not in a repository, and the error names the path it
  // searched from.
  for (auto result : {create_branch(dir.str(), "x"), delete_branch(dir.str(), "x"),
                      checkout_branch(dir.str(), "x")}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().outermost(), "no git repository at or above " + dir.str());
  }
}

}  // namespace
}  // namespace git_client
