/*
 * Checks commit against what git itself records: the written object's tree, parent, identities and
 * cleaned-up message, a root commit, a commit on a detached HEAD and one with nothing staged.
 * Message validation happens before the repository is opened. Each failure case, from a missing
 * identity to a locked branch ref, must report the expected outermost error, with or without a
 * wrapped cause, and leave capture_state unchanged.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "operations/commit.hpp"
#include "operations/tests/repo_state.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::capture_state;
using testing::TempDir;
using testing::TempRepo;

// Strips only trailing newlines, so "abc\n\n" becomes "abc" and can be compared to a regex
// capture.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

TEST(Commit, ObjectMatchesWhatGitShows) {
  TempRepo repo;
  const auto parent = repo.commit_file("a.txt", "a\n", "first");
  repo.write("b.txt", "b\n");
  repo.git({"add", "b.txt"});
  const auto tree = trimmed(repo.git({"write-tree"}));
  // The expected cleanup below drops trailing spaces on each line and the final blank-only line,
  // keeps the first line's leading spaces, and ends the message with one newline.
  const std::string message = "  two blanks around  \n\nbody line\n  ";

  auto id = commit(repo.str(), message);
  ASSERT_TRUE(id) << id.error().full();
  // The returned id is the seven-character prefix of the full id HEAD now names.
  ASSERT_EQ(id->size(), 7u);
  const auto full = repo.head_id();
  EXPECT_EQ(full.substr(0, 7), *id);

  const auto raw = repo.git({"cat-file", "-p", full});
  const auto split = raw.find("\n\n");
  ASSERT_NE(split, std::string::npos);
  EXPECT_EQ(raw.substr(split + 2), "  two blanks around\n\nbody line\n");  // as git commit -m
  // Exactly one parent and no other header lines are allowed. Author and committer must share
  // identity and timestamp, which is checked by comparing groups 3 and 4.
  const std::regex header(
      "tree ([0-9a-f]{40})\nparent ([0-9a-f]{40})\n"
      "author (Test User <test@example\\.com> [0-9]+ [+-][0-9]{4})\n"
      "committer (Test User <test@example\\.com> [0-9]+ [+-][0-9]{4})");
  std::smatch m;
  const std::string head = raw.substr(0, split);
  ASSERT_TRUE(std::regex_match(head, m, header)) << head;
  EXPECT_EQ(m[1], tree);
  EXPECT_EQ(m[2], parent);
  EXPECT_EQ(m[3], m[4]);
  // Nothing left staged means the index matches the committed tree.
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "");
  EXPECT_EQ(repo.git({"symbolic-ref", "HEAD"}), "refs/heads/main\n");
}

TEST(Commit, FirstCommitHasNoParentAndCreatesTheBranch) {
  TempRepo repo;
  repo.write("a.txt", "a\n");
  repo.git({"add", "a.txt"});
  auto id = commit(repo.str(), "root");
  ASSERT_TRUE(id) << id.error().full();
  // With no parent, rev-list --parents prints just the root's own id.
  EXPECT_EQ(repo.git({"rev-list", "--parents", "main"}), repo.head_id() + "\n");
  EXPECT_EQ(repo.git({"log", "--format=%B", "-1"}), "root\n\n");
}

TEST(Commit, DetachedHeadMovesOnlyHead) {
  TempRepo repo;
  const auto first = repo.commit_file("a.txt", "a\n", "first");
  repo.commit_file("a.txt", "b\n", "second");
  repo.git({"checkout", "-q", "--detach", first});
  auto id = commit(repo.str(), "on detached");
  ASSERT_TRUE(id);
  EXPECT_EQ(repo.git({"rev-parse", "HEAD^"}), first + "\n");
  EXPECT_NE(repo.git({"rev-parse", "main"}), repo.git({"rev-parse", "HEAD"}));
  // symbolic-ref -q exits 1 when HEAD is detached, so HEAD was not reattached to main.
  EXPECT_EQ(testing::git_result(repo.path(), {"symbolic-ref", "-q", "HEAD"}).exit_status, 1);
}

TEST(Commit, NothingStagedStillCommitsParentTree) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  ASSERT_TRUE(commit(repo.str(), "empty"));
  // The new commit's tree equals its parent's, so the commit is empty rather than refused.
  EXPECT_EQ(repo.git({"rev-parse", "HEAD^{tree}"}), repo.git({"rev-parse", "HEAD^^{tree}"}));
}

TEST(Commit, BlankMessageFailsWithoutOpeningTheRepository) {
  TempDir not_a_repo;
  // not_a_repo has no repository, so getting "empty commit message" instead of the no-repository
  // error shows the message is checked first. The cause is null because nothing is wrapped.
  for (const std::string message : {"", "   ", " \n\t\r\n ", "\xE2\x80\x83\xC2\xA0"}) {
    auto result = commit(not_a_repo.str(), message);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().outermost(), "empty commit message");
    EXPECT_EQ(result.error().cause(), nullptr);
  }
}

TEST(Commit, FailuresWriteNothing) {
  struct Case {
    std::string name;
    std::function<void(const TempRepo&)> setup;
    std::string message;
    // Compared exactly, or, with a leading "*", only as a prefix.
    std::string text;  // "*" prefix: starts with the rest
    // Whether the error wraps a lower-level cause.
    bool wraps;
  };
  const Case cases[] = {
      {"no identity",
       [](const TempRepo& r) {
         r.git({"config", "--unset", "user.name"});
         r.git({"config", "--unset", "user.email"});
       },
       "msg", "no committer identity \u2014 set user.name and user.email", true},
      {"broken index", [](const TempRepo& r) { r.write(".git/index", "DIRC broken"); }, "msg",
       "create commit", true},
      {"conflicts in the index",
       [](const TempRepo& r) {
         r.git({"checkout", "-q", "-b", "side"});
         r.commit_file("a.txt", "side\n", "side");
         r.git({"checkout", "-q", "main"});
         r.commit_file("a.txt", "main\n", "main");
         (void)testing::git_result(r.path(), {"merge", "-q", "side"});
       },
       "msg", "resolve the conflicts in a.txt first", false},
      {"branch locked", [](const TempRepo& r) { r.write(".git/refs/heads/main.lock", ""); }, "msg",
       "create commit", true},
      {"NUL in message", {}, std::string("first line\0hidden", 17), "create commit", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    repo.write("b.txt", "b\n");
    repo.git({"add", "b.txt"});
    if (c.setup) c.setup(repo);
    // Taken after setup so only what commit does is compared.
    const auto before = capture_state(repo);
    auto result = commit(repo.str(), c.message);
    ASSERT_FALSE(result);
    if (c.text.starts_with("*")) {
      EXPECT_TRUE(result.error().outermost().starts_with(c.text.substr(1)));
    } else {
      EXPECT_EQ(result.error().outermost(), c.text) << result.error().full();
    }
    EXPECT_EQ(result.error().cause() != nullptr, c.wraps) << result.error().full();
    EXPECT_EQ(capture_state(repo), before);
  }
}

TEST(Commit, NoRepositoryAtPath) {
  TempDir dir;
  auto result = commit(dir.str(), "msg");
  ASSERT_FALSE(result);
  // The error names the path that was given.
  EXPECT_EQ(result.error().outermost(), "no git repository at or above " + dir.str());
}

}  // namespace
}  // namespace git_client
