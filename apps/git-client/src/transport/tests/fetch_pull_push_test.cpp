#include <gtest/gtest.h>

#include <functional>

#include "remote_fixture.hpp"
#include "transport/fetch.hpp"
#include "transport/pull.hpp"
#include "transport/push.hpp"

namespace git_client {
namespace {

using testing::RemoteAccess;
using testing::RemoteFixture;
using testing::trimmed;

// Every behaviour runs against the same bare repository reached three ways: by path and by
// file:// URL (libgit2's local transport) and by git:// through a git daemon on loopback.
class RemoteOperations : public ::testing::TestWithParam<RemoteAccess> {
 protected:
  // A member, so gtest builds a new fixture with fresh temporary repositories for every test and
  // every parameter; GetParam decides how the local clone's origin is reached.
  RemoteFixture fx{GetParam()};
  const testing::TempRepo& local() { return fx.local(); }
  std::string local_head() { return local().head_id(); }
  // Resolves a revision in the local clone with trailing newline and spaces stripped, so it
  // compares directly with the ids returned by publish and commit_file.
  std::string rev(const std::string& name) { return trimmed(local().git({"rev-parse", name})); }
};

TEST_P(RemoteOperations, FetchUpdatesRemoteTrackingRefs) {
  // The author publishes a second commit on main and pushes a new feature branch, so the bare
  // repository has two branches the local clone has not fetched yet.
  fx.publish("a.txt", "two\n", "second");
  fx.author().git({"checkout", "-q", "-b", "feature"});
  fx.author().commit_file("f.txt", "feature\n", "feature work");
  fx.author().git({"push", "-q", "origin", "feature"});
  // Precondition: before the fetch the tracking refs differ from the bare repository's heads,
  // otherwise the equality checked afterwards would prove nothing.
  ASSERT_NE(testing::ref_listing(local().path(), "refs/remotes/origin/"),
            testing::expected_tracking_refs(fx.bare(), "origin"));

  // No remote is requested, so fetch_remote chooses one and returns its name; with only origin
  // configured that is origin.
  auto fetched = fetch_remote(local().str(), std::nullopt);
  ASSERT_TRUE(fetched) << fetched.error().full();
  EXPECT_EQ(*fetched, "origin");
  // After fetching, refs/remotes/origin/ must mirror refs/heads/ of the bare repository one for
  // one, the new feature branch included.
  EXPECT_EQ(testing::ref_listing(local().path(), "refs/remotes/origin/"),
            testing::expected_tracking_refs(fx.bare(), "origin"));
  // FETCH_HEAD must mention the author's current tip, which is the feature commit.
  EXPECT_NE(local().read(".git/FETCH_HEAD").find(fx.author().head_id()), std::string::npos);
}

TEST_P(RemoteOperations, PullFastForwardsBranchAndWorkingTree) {
  fx.publish("a.txt", "two\n", "second");
  // The second commit adds a file in a new directory, so the fast-forward must also create
  // directories in the working tree.
  const std::string tip = fx.publish("dir/b.txt", "bee\n", "third");

  auto pulled = pull_branch(local().str(), std::nullopt);
  ASSERT_TRUE(pulled) << pulled.error().full();
  EXPECT_EQ(local_head(), tip);
  EXPECT_EQ(rev("main"), tip);
  // An empty porcelain status, untracked files included, shows that index and working tree match
  // the new tip with nothing left behind.
  EXPECT_EQ(local().git({"status", "--porcelain", "--untracked-files=all"}), "");
  EXPECT_EQ(local().read("a.txt"), "two\n");
  EXPECT_EQ(local().read("dir/b.txt"), "bee\n");
  // The branch's newest reflog entry must record the move as a fast-forward pull.
  EXPECT_EQ(trimmed(local().git({"reflog", "-1", "--format=%gs", "refs/heads/main"})),
            "pull: fast-forward");
}

// Upstream has nothing new here: the uncommitted edit and the untracked file must survive, and
// HEAD, status and the branch reflog must be unchanged, so an up-to-date pull writes no reflog
// entry.
TEST_P(RemoteOperations, PullWhenUpToDateChangesNothing) {
  local().write("a.txt", "edited but not committed\n");
  local().write("new.txt", "untracked\n");
  const std::string before_head = local_head();
  const std::string before_status = local().git({"status", "--porcelain"});
  const std::string before_reflog = local().git({"reflog", "refs/heads/main"});

  auto pulled = pull_branch(local().str(), std::nullopt);
  ASSERT_TRUE(pulled) << pulled.error().full();
  EXPECT_EQ(local_head(), before_head);
  EXPECT_EQ(local().git({"status", "--porcelain"}), before_status);
  EXPECT_EQ(local().git({"reflog", "refs/heads/main"}), before_reflog);
  EXPECT_EQ(local().read("a.txt"), "edited but not committed\n");
}

TEST_P(RemoteOperations, PullWithDivergedHistoryFailsAfterFetching) {
  // Both sides commit after the common base, so neither can be fast-forwarded to the other.
  const std::string upstream = fx.publish("a.txt", "upstream\n", "upstream work");
  const std::string mine = local().commit_file("mine.txt", "mine\n", "local work");

  auto pulled = pull_branch(local().str(), std::nullopt);
  ASSERT_FALSE(pulled);
  EXPECT_EQ(pulled.error().full(), "non-fast-forward: main has diverged from its upstream");
  EXPECT_EQ(pulled.error().sentence(),
            "Cannot pull: main and its upstream have both new commits; choose \"merging from now "
            "on\" or \"rebasing from now on\" for the remote's pull in the palette (remembered as "
            "pull.rebase), or merge them from Branches & Remotes");
  // The refusal comes after the fetch: origin/main already holds the upstream commit while HEAD
  // still points at the local one.
  EXPECT_EQ(rev("refs/remotes/origin/main"), upstream);
  EXPECT_EQ(local_head(), mine);

  // Told to merge, the pull merges as git's own pull does.
  local().git({"config", "pull.rebase", "false"});
  auto merged = pull_branch(local().str(), std::nullopt);
  ASSERT_TRUE(merged) << merged.error().full();
  // The merge commit's parents are the local commit first and the upstream commit second.
  EXPECT_EQ(local().git({"log", "-1", "--format=%P"}), mine + " " + upstream + "\n");
  // get-url ends in a newline, which the substr drops; the merge message names the remote's URL,
  // which differs for each access kind.
  const std::string url = local().git({"remote", "get-url", "origin"});
  EXPECT_EQ(local().git({"log", "-1", "--format=%s"}),
            "Merge branch 'main' of " + url.substr(0, url.size() - 1) + "\n");
}

// branch.<name>.rebase (before pull.rebase) rebases the local commits onto what was fetched, as
// `git pull --rebase` does: same author, date and message, the upstream's commit underneath.
TEST_P(RemoteOperations, PullWithRebaseConfiguredRebasesOntoTheUpstream) {
  const std::string upstream = fx.publish("a.txt", "upstream\n", "upstream work");
  const std::string mine = local().commit_file("mine.txt", "mine\n", "local work");
  // pull.rebase says merge but branch.main.rebase says rebase; the result shows the branch setting
  // wins.
  local().git({"config", "pull.rebase", "false"});
  local().git({"config", "branch.main.rebase", "true"});

  auto pulled = pull_branch(local().str(), std::nullopt);
  ASSERT_TRUE(pulled) << pulled.error().full();
  // The summary names the upstream by the first seven characters of its id.
  EXPECT_EQ(*pulled, "Rebased main onto " + upstream.substr(0, 7));
  EXPECT_EQ(rev("HEAD^"), upstream);
  // Author name, email, date and full message of the rebased commit must equal those of the
  // original local commit.
  EXPECT_EQ(local().git({"log", "-1", "--format=%an %ae %ad %B", "HEAD"}),
            local().git({"log", "-1", "--format=%an %ae %ad %B", mine}));
  // Only a.txt, the upstream change, differs between the original local commit and the rebased
  // HEAD, so mine.txt was carried over unchanged.
  EXPECT_EQ(local().git({"diff", "--name-only", mine, "HEAD"}), "a.txt\n");
  EXPECT_EQ(trimmed(local().git({"rev-parse", "--abbrev-ref", "HEAD"})), "main");
  EXPECT_EQ(local().git({"status", "--porcelain"}), "");
  // No rebase-merge directory left in .git means the rebase ran to the end and did not stop
  // midway.
  EXPECT_FALSE(std::filesystem::exists(local().path() / ".git" / "rebase-merge"));
}

TEST_P(RemoteOperations, PullOverConflictingLocalChangesLeavesBranch) {
  const std::string before = local_head();
  const std::string upstream = fx.publish("a.txt", "upstream\n", "upstream edit");
  // Upstream changes a.txt and the local clone has an uncommitted edit of the same file, so a
  // fast-forward would overwrite it.
  local().write("a.txt", "my unsaved edit\n");

  auto pulled = pull_branch(local().str(), std::nullopt);
  ASSERT_FALSE(pulled);
  const std::string text = pulled.error().full();
  EXPECT_EQ(pulled.error().outermost(), "cannot pull over local changes");
  // rfind at position 0 checks that the full chain starts with the outermost context followed by
  // ": " and its causes.
  EXPECT_EQ(text.rfind("cannot pull over local changes: ", 0), 0u) << text;
  EXPECT_EQ(pulled.error().sentence(), "Cannot pull: local changes to a.txt would be overwritten");
  // The chain must carry the checkout error class, as formatted inside the error text.
  EXPECT_NE(text.find("class=Checkout (20)"), std::string::npos) << text;
  // The refusal leaves the branch where it was and the edit in place, yet origin/main has been
  // fetched.
  EXPECT_EQ(local_head(), before);
  EXPECT_EQ(local().read("a.txt"), "my unsaved edit\n");
  EXPECT_EQ(rev("refs/remotes/origin/main"), upstream);
}

TEST_P(RemoteOperations, PullOnDetachedHeadFetchesThenRefuses) {
  // A detached HEAD: the pull still fetches before it refuses.
  local().git({"checkout", "-q", "--detach"});
  const std::string upstream = fx.publish("a.txt", "two\n", "second");

  auto pulled = pull_branch(local().str(), std::nullopt);
  ASSERT_FALSE(pulled);
  EXPECT_EQ(pulled.error().full(), "not on a branch — cannot pull");
  EXPECT_EQ(rev("refs/remotes/origin/main"), upstream);
}

TEST_P(RemoteOperations, PullOnBranchWithoutUpstream) {
  // topic is created from main without any upstream configuration.
  local().git({"checkout", "-q", "-b", "topic"});
  auto pulled = pull_branch(local().str(), std::nullopt);
  ASSERT_FALSE(pulled);
  EXPECT_EQ(pulled.error().outermost(), "branch topic has no upstream");
  ASSERT_NE(pulled.error().cause(), nullptr);
  // The error must have a cause with non-empty text below the outermost context.
  EXPECT_FALSE(pulled.error().cause()->text().empty());
}

TEST_P(RemoteOperations, PushCreatesAndUpdatesRemoteBranch) {
  // feature is new and has never been pushed, so the first push must create it on the bare
  // repository.
  local().git({"checkout", "-q", "-b", "feature"});
  const std::string first = local().commit_file("f.txt", "one\n", "feature one");
  auto created = push_branch(local().str(), std::nullopt);
  ASSERT_TRUE(created) << created.error().full();
  EXPECT_EQ(trimmed(fx.bare_git({"rev-parse", "refs/heads/feature"})), first);
  // The push also moves the local remote-tracking ref to the pushed commit.
  EXPECT_EQ(rev("refs/remotes/origin/feature"), first);
  // A branch pushed for the first time tracks what it was pushed to, as with `git push -u`.
  EXPECT_EQ(local().git({"rev-parse", "--abbrev-ref", "feature@{upstream}"}), "origin/feature\n");

  // A second commit on feature updates the existing remote branch.
  const std::string second = local().commit_file("f.txt", "two\n", "feature two");
  auto updated = push_branch(local().str(), std::nullopt);
  ASSERT_TRUE(updated) << updated.error().full();
  EXPECT_EQ(trimmed(fx.bare_git({"rev-parse", "refs/heads/feature"})), second);
  // The bare main is still the author's tip, so pushing feature sent only the current branch.
  EXPECT_EQ(trimmed(fx.bare_git({"rev-parse", "refs/heads/main"})), fx.author().head_id());
}

TEST_P(RemoteOperations, PushOfBehindBranchIsNeverForced) {
  // Local main is behind the upstream commit and ahead with its own commit, so only a forced push
  // could succeed.
  const std::string upstream = fx.publish("a.txt", "upstream\n", "upstream work");
  local().commit_file("mine.txt", "mine\n", "local work");

  auto pushed = push_branch(local().str(), std::nullopt);
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().outermost(), "git push origin main");
  EXPECT_EQ(pushed.error().sentence(), "Push rejected: main has new commits on origin; pull first")
      << pushed.error().full();
  // Prints the full error for each access kind, so the transport-specific wording shows in the
  // test log.
  std::cout << "non-fast-forward push (" << testing::access_name(GetParam())
            << "): " << pushed.error().full() << "\n";
  // The bare main keeps the upstream commit: the rejected push moved nothing.
  EXPECT_EQ(trimmed(fx.bare_git({"rev-parse", "refs/heads/main"})), upstream);
}

TEST_P(RemoteOperations, PushOnDetachedHeadIsRefused) {
  local().git({"checkout", "-q", "--detach"});
  auto pushed = push_branch(local().str(), std::nullopt);
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().full(), "not on a branch — cannot push");
}

// Runs every RemoteOperations test once per access kind, each instance named by access_name (Path,
// FileUrl, GitDaemon).
INSTANTIATE_TEST_SUITE_P(Access, RemoteOperations,
                         ::testing::Values(RemoteAccess::Path, RemoteAccess::FileUrl,
                                           RemoteAccess::GitDaemon),
                         [](const auto& info) { return testing::access_name(info.param); });

// Only a real receive-pack runs the server's hooks; libgit2's local transport writes the
// references itself.
TEST(PushRejection, PreReceiveHookRefusalNamesReferenceAndReason) {
  // A git daemon is needed here because the pre-receive hook only runs behind a real receive-pack.
  RemoteFixture fx(RemoteAccess::GitDaemon);
  fx.reject_pushes_in_pre_receive("pushes are closed for maintenance");
  fx.local().git({"checkout", "-q", "-b", "feature"});
  fx.local().commit_file("f.txt", "one\n", "feature one");

  auto pushed = push_branch(fx.local().str(), std::nullopt);
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().full(),
            "git push origin feature: remote rejected refs/heads/feature: pre-receive hook "
            "declined");
  // The hook's own words are what the user can act on.
  EXPECT_EQ(pushed.error().sentence(),
            "Push rejected by origin: pushes are closed for maintenance");
  // rev-parse --verify exits with a non-zero status when the ref is missing, which shows the
  // refused branch was never created.
  EXPECT_NE(
      testing::git_result(fx.bare(), {"rev-parse", "--verify", "refs/heads/feature"}).exit_status,
      0);
}

// What a fast-forward does with work the user has not committed: it keeps what it does not
// have to touch and refuses, without moving the branch, where it would overwrite something.
TEST(PullLocalChanges, KeepsUnrelatedWorkAndRefusesToOverwrite) {
  // prepare alters the local clone before the pull; path and expected_content name a file that
  // must hold that content afterwards, whether the pull succeeded or not.
  struct Case {
    std::string label;
    std::function<void(const testing::TempRepo&)> prepare;
    bool succeeds;
    std::string path;
    std::string expected_content;
  };
  // Upstream adds b.txt and changes c.txt. An edit of a.txt and an untracked notes.txt are
  // untouched by that and must be kept; an untracked b.txt and a staged c.txt are in the way and
  // make the pull refuse.
  const Case cases[] = {
      {"unrelated edit", [](const auto& r) { r.write("a.txt", "mine\n"); }, true, "a.txt",
       "mine\n"},
      {"untracked file", [](const auto& r) { r.write("notes.txt", "scratch\n"); }, true,
       "notes.txt", "scratch\n"},
      {"untracked file in the way", [](const auto& r) { r.write("b.txt", "my own b\n"); }, false,
       "b.txt", "my own b\n"},
      {"staged edit in the way",
       [](const auto& r) {
         r.write("c.txt", "staged\n");
         r.git({"add", "c.txt"});
       },
       false, "c.txt", "staged\n"},
  };
  for (const auto& c : cases) {
    // A new fixture for each case, so no case sees the files or commits of another.
    RemoteFixture fx;
    fx.publish("c.txt", "base c\n", "add c");
    // c.txt is published and pulled first, so it is tracked locally and its later upstream change
    // is a modification, not a new file.
    ASSERT_TRUE(pull_branch(fx.local().str(), std::nullopt));
    const std::string before = fx.local().head_id();
    fx.publish("b.txt", "upstream b\n", "add b");
    const std::string tip = fx.publish("c.txt", "upstream c\n", "change c");
    c.prepare(fx.local());

    auto pulled = pull_branch(fx.local().str(), std::nullopt);
    // static_cast<bool> tests success; the error text is only read when the pull failed.
    EXPECT_EQ(static_cast<bool>(pulled), c.succeeds)
        << c.label << ": " << (pulled ? "" : pulled.error().full());
    if (c.succeeds) {
      EXPECT_EQ(fx.local().head_id(), tip) << c.label;
      // On success b.txt must hold the upstream content, showing the fast-forward reached the
      // working tree.
      EXPECT_EQ(fx.local().read("b.txt"), "upstream b\n") << c.label;
    } else {
      EXPECT_EQ(pulled.error().outermost(), "cannot pull over local changes") << c.label;
      // On refusal HEAD must still be at the commit before the upstream changes.
      EXPECT_EQ(fx.local().head_id(), before) << c.label;
    }
    EXPECT_EQ(fx.local().read(c.path), c.expected_content) << c.label;
  }
}

TEST(PullUnborn, BranchWithoutCommitsHasNoHead) {
  RemoteFixture fx;
  // fresh has no commits, so its HEAD names a branch that does not exist yet.
  testing::TempRepo fresh;
  fresh.git({"remote", "add", "origin", fx.bare().string()});

  auto pulled = pull_branch(fresh.str(), std::nullopt);
  ASSERT_FALSE(pulled);
  EXPECT_EQ(pulled.error().outermost(), "no HEAD to pull into");
  // The chain must carry libgit2's unborn-branch error code as formatted by the error type.
  EXPECT_NE(pulled.error().full().find("code=UnbornBranch (-9)"), std::string::npos)
      << pulled.error().full();

  // The same repository without commits must also refuse a push, with its own sentence.
  auto pushed = push_branch(fresh.str(), std::nullopt);
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().outermost(), "no HEAD to push");
  EXPECT_EQ(pushed.error().sentence(), "Nothing to push: this branch has no commits yet");
}

TEST(PullSubdirectory, PathInsideWorkingTreeFindsRepository) {
  RemoteFixture fx;
  const std::string tip = fx.publish("a.txt", "two\n", "second");
  // Writing the untracked file creates the sub directory, so the pull can be given a path inside
  // the working tree.
  fx.local().write("sub/keep.txt", "x\n");
  auto pulled = pull_branch((fx.local().path() / "sub").string(), std::nullopt);
  ASSERT_TRUE(pulled) << pulled.error().full();
  EXPECT_EQ(fx.local().head_id(), tip);
}

}  // namespace
}  // namespace git_client
