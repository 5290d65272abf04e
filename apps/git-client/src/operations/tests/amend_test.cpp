/*
 * Tests amending HEAD through commit() with CommitOptions.amend set. The new commit keeps HEAD's
 * parents and author but takes the current index and a new message, and a merge keeps both
 * parents. A commit already on the upstream is refused unless amend_pushed is set, and amending
 * with no commit or during a merge is refused. The post-rewrite hook hears of both the old and the
 * new id. Each test builds its own TempRepo, sets up state with the git command line, and checks
 * the result with git, so git's own behaviour is the reference for every expectation.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "operations/amend.hpp"
#include "operations/commit.hpp"
#include "operations/tests/repo_state.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::capture_state;
using testing::TempDir;
using testing::TempRepo;

// `even_if_pushed` sets amend_pushed, the confirmation that lets a commit already reachable from
// the upstream be replaced.
CommitOptions amending(bool even_if_pushed = false) {
  CommitOptions options;
  options.amend = true;
  options.amend_pushed = even_if_pushed;
  return options;
}

// Strips every trailing newline so one-line output compares to a bare id; newlines inside
// multi-line output stay.
std::string line(const TempRepo& repo, const std::vector<std::string>& args) {
  std::string out = repo.git(args);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(Amend, ReplacesHeadKeepingParentsAndAuthorWithTheIndexAndNewMessage) {
  TempRepo repo;
  const auto first = repo.commit_file("a.txt", "a\n", "first");
  repo.write("b.txt", "b\n");
  repo.git({"add", "b.txt"});
  // A distinct author and date tell the kept author apart from the committer, which must become
  // the configured test identity.
  repo.git({"commit", "-q", "-m", "second", "--author", "Other Person <other@example.com>",
            "--date", "2001-02-03T04:05:06+0000"});
  const auto replaced = repo.head_id();
  // c.txt is staged only after the commit, so the amended tree must hold b.txt from the replaced
  // commit plus c.txt from the index.
  repo.write("c.txt", "c\n");
  repo.git({"add", "c.txt"});

  auto made = commit(repo.str(), "second, amended", amending());
  ASSERT_TRUE(made) << made.error().full();
  EXPECT_NE(repo.head_id(), replaced);
  // HEAD^@ lists every parent; a single line equal to `first` shows the parent set is unchanged.
  EXPECT_EQ(line(repo, {"rev-parse", "HEAD^@"}), first);
  EXPECT_EQ(line(repo, {"log", "-1", "--format=%an <%ae> %ad%n%cn <%ce>%n%B", "--date=iso"}),
            "Other Person <other@example.com> 2001-02-03 04:05:06 +0000\n"
            "Test User <test@example.com>\nsecond, amended");
  EXPECT_EQ(repo.git({"show", "--name-only", "--format=", "HEAD"}), "b.txt\nc.txt\n");
  // The branch reflog entry must use git's own amend wording.
  EXPECT_EQ(line(repo, {"reflog", "-1", "--format=%gs", "main"}),
            "commit (amend): second, amended");
  // Nothing is left staged or modified: the whole index went into the amended commit.
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

TEST(Amend, AMergeStaysAMergeWithBothParents) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  repo.git({"checkout", "-q", "-b", "side"});
  const auto side = repo.commit_file("s.txt", "s\n", "on side");
  repo.git({"checkout", "-q", "main"});
  const auto main_tip = repo.commit_file("m.txt", "m\n", "on main");
  repo.git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
  const auto merge = repo.head_id();

  auto made = commit(repo.str(), "merge side, amended", amending());
  ASSERT_TRUE(made) << made.error().full();
  EXPECT_NE(repo.head_id(), merge);
  // Parent order is kept: first the main tip that was merged into, second the side branch.
  EXPECT_EQ(repo.git({"rev-parse", "HEAD^1", "HEAD^2"}), main_tip + "\n" + side + "\n");
  // Comparing tree ids shows the amend keeps the merge result exactly.
  EXPECT_EQ(line(repo, {"rev-parse", "HEAD^{tree}"}), line(repo, {"rev-parse", merge + "^{tree}"}));
  EXPECT_EQ(line(repo, {"log", "-1", "--format=%B"}), "merge side, amended");
}

TEST(Amend, ACommitOnTheUpstreamIsRefusedUntilConfirmed) {
  TempDir origin;
  testing::git(origin.path(), {"init", "-q", "--bare", "-b", "main"});
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.git({"remote", "add", "origin", origin.str()});
  repo.git({"push", "-q", "-u", "origin", "main"});
  const auto pushed = repo.head_id();
  // Snapshot taken so the refusal can be shown to write nothing.
  const auto before = capture_state(repo);

  auto refused = commit(repo.str(), "first, amended", amending());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().sentence(), "The commit is on origin/main. Amend anyway?");
  // The prompt text comes from amend_pushed_text with the upstream's short name, so the operation
  // and its caller share one sentence.
  EXPECT_EQ(refused.error().sentence(), amend_pushed_text("origin/main"));
  EXPECT_EQ(capture_state(repo), before);

  // Also when the upstream has moved on past it.
  repo.commit_file("b.txt", "b\n", "second");
  repo.git({"push", "-q", "origin", "main"});
  // HEAD goes back to the pushed commit while origin/main is now ahead of it; the commit is still
  // in the upstream's history, so the amend is still refused.
  repo.git({"reset", "-q", "--hard", pushed});
  EXPECT_FALSE(commit(repo.str(), "first, amended", amending()));

  auto confirmed = commit(repo.str(), "first, amended", amending(true));
  ASSERT_TRUE(confirmed) << confirmed.error().full();
  EXPECT_EQ(line(repo, {"log", "-1", "--format=%B"}), "first, amended");

  // A commit the upstream does not have yet is amended without asking.
  repo.commit_file("c.txt", "c\n", "local");
  EXPECT_TRUE(commit(repo.str(), "local, amended", amending()));
}

TEST(Amend, RefusedWithoutACommitOrDuringAMerge) {
  TempRepo empty;
  auto nothing = commit(empty.str(), "amend", amending());
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().sentence(), "Cannot amend: there is no commit yet");

  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit_file("a.txt", "side\n", "side");
  repo.git({"checkout", "-q", "main"});
  repo.commit_file("a.txt", "main\n", "main");
  // Both branches changed a.txt, so the merge stops with a conflict and leaves the repository
  // mid-merge.
  EXPECT_NE(testing::git_result(repo.path(), {"merge", "-q", "side"}).exit_status, 0);
  auto merging = commit(repo.str(), "amend", amending());
  ASSERT_FALSE(merging);
  EXPECT_EQ(merging.error().sentence(), "Cannot amend: a merge is in progress");
}

TEST(Amend, PostRewriteHearsOfTheReplacedCommit) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  const auto replaced = repo.head_id();
  const auto hooks = repo.path() / ".git" / "hooks";
  std::filesystem::create_directories(hooks);
  // The hook prints its first argument and then its stdin, where git passes the old and new ids,
  // so the output shows both.
  std::ofstream(hooks / "post-rewrite") << "#!/bin/sh\necho \"$1 $(cat)\"\n";
  ::chmod((hooks / "post-rewrite").c_str(), 0755);
  HookTranscript transcript;
  ASSERT_TRUE(commit(repo.str(), "first, amended", amending(), &transcript));
  ASSERT_EQ(transcript.runs.size(), 1u);
  EXPECT_EQ(transcript.runs[0].output, "amend " + replaced + " " + repo.head_id() + "\n");
}

}  // namespace
}  // namespace git_client
