/*
 * Tests how commit concludes a merge, octopus merge, cherry-pick or revert that git left in
 * progress, and how abort_merge undoes a conflicted merge. Each scenario builds its state with the
 * git command line in a TempRepo, calls the client, and then checks HEAD's parents and author, the
 * marker files under .git and git status. Refusals are checked by comparing capture_state
 * snapshots taken before and after, so a refused call must leave the repository as it found it.
 * name_list, which formats the conflicted paths in the refusal text, is tested on its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "operations/abort_merge.hpp"
#include "operations/commit.hpp"
#include "operations/index_operations.hpp"
#include "operations/operation_state.hpp"
#include "operations/tests/repo_state.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

namespace fs = std::filesystem;
using testing::capture_state;
using testing::TempRepo;

// Strips only trailing newlines, so git output such as "abc\n" compares equal to a bare id; other
// whitespace is kept.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

std::string parents(const TempRepo& repo) {
  // %P prints the parent ids separated by single spaces, first parent first, e.g. "head one two"
  // for an octopus merge.
  return trimmed(repo.git({"log", "-1", "--format=%P"}));
}

std::string status(const TempRepo& repo) {
  // The full human-readable status is used because the in-progress wording ("merging",
  // "cherry-pick", "revert") is looked for in it.
  return repo.git({"status"});
}

bool in_git_dir(const TempRepo& repo, const char* name) {
  return fs::exists(repo.path() / ".git" / name);
}

// main and side both change f.txt from "base"; side also adds side.txt.
void conflicting_branches(const TempRepo& repo) {
  // Leaves main checked out with f.txt "main\n" against side's "side\n", so merging side conflicts
  // on f.txt while side.txt merges cleanly; the checkout back needs the first branch to be named
  // main.
  repo.commit_file("f.txt", "base\n", "base");
  repo.git({"checkout", "-qb", "side"});
  repo.commit_file("f.txt", "side\n", "side");
  repo.commit_file("side.txt", "from side\n", "side file");
  repo.git({"checkout", "-q", "main"});
  repo.commit_file("f.txt", "main\n", "main");
}

// Up to three names are joined with commas and a final "and"; from four on, the first three are
// shown and the rest counted, so five names give "a, b, c and 2 more".
TEST(NameList, FirstThreeThenHowManyMore) {
  using operations_detail::name_list;
  EXPECT_EQ(name_list({"a"}), "a");
  EXPECT_EQ(name_list({"a", "b"}), "a and b");
  EXPECT_EQ(name_list({"a", "b", "c"}), "a, b and c");
  EXPECT_EQ(name_list({"a", "b", "c", "d"}), "a, b, c and 1 more");
  EXPECT_EQ(name_list({"a", "b", "c", "d", "e"}), "a, b, c and 2 more");
}

TEST(CommitConcludes, CleanMergeAndOctopus) {
  TempRepo repo;
  repo.commit_file("f.txt", "base\n", "base");
  repo.git({"branch", "one"});
  repo.git({"branch", "two"});
  repo.commit_file("m.txt", "m\n", "on main");
  const auto head = repo.head_id();
  repo.git({"checkout", "-q", "one"});
  const auto one = repo.commit_file("one.txt", "1\n", "one");
  repo.git({"checkout", "-q", "two"});
  const auto two = repo.commit_file("two.txt", "2\n", "two");
  repo.git({"checkout", "-q", "main"});

  // --no-commit stops git before it writes the merge commit, leaving MERGE_HEAD for commit to
  // conclude, and --no-ff keeps git from fast-forwarding.
  repo.git({"merge", "-q", "--no-commit", "--no-ff", "one", "two"});
  ASSERT_TRUE(in_git_dir(repo, "MERGE_HEAD"));
  auto made = commit(repo.str(), "Merge one and two");
  ASSERT_TRUE(made) << made.error().full();
  // The parents are HEAD first, then the merged branches in the order they were named on the merge
  // command line.
  EXPECT_EQ(parents(repo), head + " " + one + " " + two);
  for (const char* file : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE"}) {
    EXPECT_FALSE(in_git_dir(repo, file)) << file;
  }
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
  EXPECT_EQ(status(repo).find("merging"), std::string::npos) << status(repo);
  EXPECT_EQ(repo.read("two.txt"), "2\n");
}

TEST(CommitConcludes, ConflictsRefusedThenResolvedMergeHasTwoParents) {
  TempRepo repo;
  conflicting_branches(repo);
  const auto head = repo.head_id();
  const auto side = trimmed(repo.git({"rev-parse", "side"}));
  EXPECT_NE(testing::git_result(repo.path(), {"merge", "side"}).exit_status, 0);

  // The snapshot and the MERGE_HEAD contents are taken so the refusal can be shown to change
  // neither.
  const auto before = capture_state(repo);
  const auto merge_head = testing::read_file(repo.path() / ".git" / "MERGE_HEAD");
  auto refused = commit(repo.str(), "merge");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().outermost(), "resolve the conflicts in f.txt first");
  // A null cause means the refusal carries no chained lower-level error.
  EXPECT_EQ(refused.error().cause(), nullptr);
  EXPECT_EQ(capture_state(repo), before);
  EXPECT_EQ(testing::read_file(repo.path() / ".git" / "MERGE_HEAD"), merge_head);

  repo.write("f.txt", "resolved\n");
  // Staging the resolved file replaces the conflict entries in the index with one entry, after
  // which the same commit call succeeds.
  ASSERT_TRUE(stage_file(repo.str(), "f.txt"));  // "Mark resolved"
  auto made = commit(repo.str(), "Merge side");
  ASSERT_TRUE(made) << made.error().full();
  EXPECT_EQ(parents(repo), head + " " + side);
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
  EXPECT_FALSE(in_git_dir(repo, "MERGE_HEAD"));
  EXPECT_FALSE(in_git_dir(repo, "MERGE_MSG"));
  EXPECT_FALSE(in_git_dir(repo, "MERGE_MODE"));
  EXPECT_EQ(repo.git({"show", "HEAD:f.txt"}), "resolved\n");
}

TEST(CommitConcludes, ManyConflictsNamedFirstThree) {
  TempRepo repo;
  // Every one of the five files gets the same base, side and main contents, so each conflicts and
  // the message must fall back to the "and 2 more" form.
  for (const char* name : {"a", "b", "c", "d", "e"}) repo.write(name, "base\n");
  repo.git({"add", "-A"});
  repo.git({"commit", "-qm", "base"});
  repo.git({"checkout", "-qb", "side"});
  for (const char* name : {"a", "b", "c", "d", "e"}) repo.write(name, "side\n");
  repo.git({"commit", "-qam", "side"});
  repo.git({"checkout", "-q", "main"});
  for (const char* name : {"a", "b", "c", "d", "e"}) repo.write(name, "main\n");
  repo.git({"commit", "-qam", "main"});
  EXPECT_NE(testing::git_result(repo.path(), {"merge", "side"}).exit_status, 0);
  const auto before = capture_state(repo);
  auto refused = commit(repo.str(), "merge");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().outermost(), "resolve the conflicts in a, b, c and 2 more first");
  EXPECT_EQ(capture_state(repo), before);
}

TEST(CommitConcludes, CherryPickKeepsAuthorAndCleansUp) {
  TempRepo repo;
  conflicting_branches(repo);
  repo.git({"checkout", "-q", "side"});
  repo.write("f.txt", "picked\n");
  // The picked commit has a different author; the concluding commit must keep that author while
  // its committer is the repository's own test user.
  repo.git({"-c", "user.name=Other Author", "-c", "user.email=other@example.com", "commit", "-qam",
            "to pick"});
  const auto picked = repo.head_id();
  repo.git({"checkout", "-q", "main"});
  const auto head = repo.head_id();
  EXPECT_NE(testing::git_result(repo.path(), {"cherry-pick", picked}).exit_status, 0);
  ASSERT_TRUE(in_git_dir(repo, "CHERRY_PICK_HEAD"));

  repo.write("f.txt", "resolved\n");
  ASSERT_TRUE(stage_file(repo.str(), "f.txt"));
  auto made = commit(repo.str(), "to pick");
  ASSERT_TRUE(made) << made.error().full();
  // A concluded cherry-pick has one parent, the HEAD from before the pick.
  EXPECT_EQ(parents(repo), head);
  EXPECT_EQ(repo.git({"log", "-1", "--format=%an <%ae>|%cn"}),
            "Other Author <other@example.com>|Test User\n");
  EXPECT_FALSE(in_git_dir(repo, "CHERRY_PICK_HEAD"));
  EXPECT_FALSE(in_git_dir(repo, "MERGE_MSG"));
  EXPECT_EQ(status(repo).find("cherry-pick"), std::string::npos) << status(repo);
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

TEST(CommitConcludes, RevertCleansUp) {
  TempRepo repo;
  repo.commit_file("f.txt", "one\n", "one");
  const auto second = repo.commit_file("f.txt", "two\n", "two");
  repo.commit_file("f.txt", "three\n", "three");
  const auto head = repo.head_id();
  // Reverting "two" conflicts because "three" changed the same line afterwards; --no-edit keeps
  // git from opening an editor.
  EXPECT_NE(testing::git_result(repo.path(), {"revert", "--no-edit", second}).exit_status, 0);
  ASSERT_TRUE(in_git_dir(repo, "REVERT_HEAD"));
  repo.write("f.txt", "three without two\n");
  ASSERT_TRUE(stage_file(repo.str(), "f.txt"));
  auto made = commit(repo.str(), "Revert \"two\"");
  ASSERT_TRUE(made) << made.error().full();
  EXPECT_EQ(parents(repo), head);
  EXPECT_FALSE(in_git_dir(repo, "REVERT_HEAD"));
  EXPECT_FALSE(in_git_dir(repo, "MERGE_MSG"));
  EXPECT_EQ(status(repo).find("revert"), std::string::npos) << status(repo);
}

TEST(AbortMerge, PutsBackOrigHeadAndKeepsUnrelatedLocalChanges) {
  TempRepo repo;
  conflicting_branches(repo);
  repo.commit_file("local.txt", "committed\n", "local file");
  // An unstaged edit and an untracked file that the merge never touches; abort must keep both,
  // together with HEAD and the index stages.
  repo.write("local.txt", "edited, not staged\n");
  repo.write("untracked.txt", "u\n");
  const auto status_before = repo.git({"status", "--porcelain"});
  const auto files_before = testing::capture_tree_and_index(repo).files;
  const auto stages_before = repo.git({"ls-files", "-s"});
  const auto head = repo.head_id();
  EXPECT_NE(testing::git_result(repo.path(), {"merge", "side"}).exit_status, 0);
  // Confirms the merge really wrote side.txt, so its removal by the abort is tested.
  ASSERT_EQ(repo.read("side.txt"), "from side\n");

  auto aborted = abort_merge(repo.str());
  ASSERT_TRUE(aborted) << aborted.error().full();
  EXPECT_EQ(repo.head_id(), head);
  EXPECT_EQ(repo.git({"status", "--porcelain"}), status_before);
  EXPECT_EQ(repo.git({"ls-files", "-s"}), stages_before);
  EXPECT_EQ(testing::capture_tree_and_index(repo).files, files_before);
  EXPECT_FALSE(in_git_dir(repo, "MERGE_HEAD"));
  EXPECT_FALSE(in_git_dir(repo, "MERGE_MSG"));
  EXPECT_FALSE(in_git_dir(repo, "MERGE_MODE"));
}

TEST(AbortMerge, RefusalsChangeNothing) {
  struct Case {
    std::string name;
    std::function<void(const TempRepo&)> setup;
    std::string text;
  };
  const Case cases[] = {
      {"no merge", {}, "no merge in progress"},
      {"cleanly merged file edited since",
       [](const TempRepo& r) {
         (void)testing::git_result(r.path(), {"merge", "side"});
         // side.txt now differs from what the merge wrote, so resetting it would lose that edit.
         r.write("side.txt", "edited after the merge\n");
       },
       "cannot abort the merge: local changes to side.txt would be lost"},
      {"HEAD moved",
       [](const TempRepo& r) {
         (void)testing::git_result(r.path(), {"merge", "side"});
         // Moving main back one commit while MERGE_HEAD stays makes HEAD differ from the commit
         // the merge started from.
         r.git({"update-ref", "refs/heads/main", "main~1"});
       },
       "cannot abort the merge: HEAD has moved since the merge began"},
      {"index locked",
       [](const TempRepo& r) {
         (void)testing::git_result(r.path(), {"merge", "side"});
         // Only the outer sentence is compared for the locked index.
         r.write(".git/index.lock", "");
       },
       "cannot abort the merge"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    conflicting_branches(repo);
    repo.write("untracked.txt", "u\n");
    if (c.setup) c.setup(repo);
    const auto before = capture_state(repo);
    // Records whether MERGE_HEAD existed, since the "no merge" case has none; the refused call
    // must neither create nor remove it.
    const bool merging = in_git_dir(repo, "MERGE_HEAD");
    auto result = abort_merge(repo.str());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().outermost(), c.text) << result.error().full();
    EXPECT_EQ(capture_state(repo), before);
    EXPECT_EQ(in_git_dir(repo, "MERGE_HEAD"), merging);
  }
}

}  // namespace
}  // namespace git_client
