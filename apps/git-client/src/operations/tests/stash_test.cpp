/*
 * Tests saving, applying, popping and dropping stashes against temporary repositories, checking
 * results against git's own output. Most setups are made with git itself, so that only the
 * operation under test runs through the program's code. Failing calls must leave the repository
 * byte for byte unchanged, as capture_state sees it. Their error's outermost() must name the git
 * command or condition that failed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "operations/stash.hpp"
#include "operations/tests/repo_state.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::capture_state;
using testing::TempDir;
using testing::TempRepo;

// Lists the stash reflog subjects newest first, one per line, as one string.
std::string stash_messages(const TempRepo& repo) {
  return repo.git({"log", "-g", "--format=%gs", "refs/stash"});
}

TEST(SaveStash, BlankMessageBecomesWipAndTreeIsReset) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("a.txt", "changed\n");
  repo.write("b.txt", "untracked\n");
  // Only blanks, spaces and a tab: the message becomes WIP, as the log below expects.
  auto id = save_stash(repo.str(), "  \t ");
  ASSERT_TRUE(id) << id.error().full();
  // The returned id is the stash commit's hash cut to its first seven characters.
  EXPECT_EQ(*id, repo.git({"rev-parse", "stash@{0}"}).substr(0, 7));
  EXPECT_EQ(stash_messages(repo), "On main: WIP\n");
  EXPECT_EQ(repo.read("a.txt"), "a\n");
  EXPECT_EQ(repo.read("b.txt"), "untracked\n");
  // The untracked b.txt stays in the tree and out of the stash.
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "?? b.txt\n");
}

TEST(SaveStash, MessageKeptAsTypedAndDetachedHeadNamed) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("a.txt", "one\n");
  // Blanks leading a real message are kept: "On main: " is followed by the two typed spaces.
  ASSERT_TRUE(save_stash(repo.str(), "  leading blanks"));
  repo.git({"checkout", "-q", "--detach"});
  repo.write("a.txt", "two\n");
  ASSERT_TRUE(save_stash(repo.str(), ""));
  EXPECT_EQ(stash_messages(repo), "On (no branch): WIP\nOn main:   leading blanks\n");
}

TEST(ApplyStash, AppliesAndKeepsEntryThenCollides) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("a.txt", "stashed\n");
  ASSERT_TRUE(save_stash(repo.str(), "work"));
  auto applied = apply_stash(repo.str(), 0);
  ASSERT_TRUE(applied);
  // An empty list means the apply left no conflicted paths.
  EXPECT_TRUE(applied->empty());
  EXPECT_EQ(repo.read("a.txt"), "stashed\n");
  EXPECT_EQ(stash_messages(repo), "On main: work\n");

  repo.write("a.txt", "edited after applying\n");
  const auto before = testing::capture_tree_and_index(repo);
  // The local edit of a.txt collides with the stash. The apply must refuse and leave both tree and
  // index exactly as captured.
  auto again = apply_stash(repo.str(), 0);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().outermost(), "git stash apply stash@{0}");
  EXPECT_EQ(testing::capture_tree_and_index(repo), before);
}

TEST(ApplyStash, ConflictsWithCommittedWorkAreNamed) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.commit_file("b.txt", "b\n", "second");
  repo.write("a.txt", "stashed a\n");
  repo.write("b.txt", "stashed b\n");
  ASSERT_TRUE(save_stash(repo.str(), "work"));
  repo.commit_file("a.txt", "committed a\n", "third");
  auto applied = apply_stash(repo.str(), 0);
  ASSERT_TRUE(applied) << applied.error().full();
  // Only a.txt conflicts because the third commit changed it after the stash was saved. b.txt
  // applies cleanly.
  EXPECT_EQ(*applied, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(stash_conflicts_text(0, *applied),
            "stash@{0} applied with conflicts in a.txt; resolve them, then mark them resolved");
  EXPECT_EQ(repo.git({"diff", "--name-only", "--diff-filter=U"}), "a.txt\n");
  EXPECT_NE(repo.read("a.txt").find("<<<<<<<"), std::string::npos);
  EXPECT_EQ(repo.read("b.txt"), "stashed b\n");
  EXPECT_EQ(stash_messages(repo), "On main: work\n");
}

TEST(Stash, FailuresChangeNothing) {
  struct Case {
    std::string name;
    std::function<void(const TempRepo&)> setup;
    std::function<Status(const std::string&)> run;
    std::string text;
  };
  // save and apply turn their differing result types into Status, so every case runs through one
  // loop. The error is carried over and the value dropped.
  const auto save = [](const std::string& message) {
    return [message](const std::string& p) -> Status {
      auto r = save_stash(p, message);
      if (!r) return std::unexpected(r.error());
      return {};
    };
  };
  const auto apply = [](std::size_t position) {
    return [position](const std::string& p) -> Status {
      auto r = apply_stash(p, position);
      if (!r) return std::unexpected(r.error());
      return {};
    };
  };
  // The SIZE_MAX case expects the position written out in full in the command text.
  const Case cases[] = {
      {"no identity",
       [](const TempRepo& r) {
         // With both identity settings unset, the failure is named by the identity message, not by
         // a git command.
         r.git({"config", "--unset", "user.name"});
         r.git({"config", "--unset", "user.email"});
       },
       save("msg"), "no identity \u2014 set user.name and user.email"},
      {"nothing to stash",
       [](const TempRepo& r) {
         // Restoring a.txt leaves only the untracked u.txt, which a plain push does not take, so
         // there is nothing to stash.
         r.git({"checkout", "-q", "--", "a.txt"});
       },
       save("msg"), "git stash push"},
      {"index locked", [](const TempRepo& r) { r.write(".git/index.lock", ""); }, save("msg"),
       "git stash push"},
      {"NUL in message", {}, save(std::string("msg\0hidden", 10)), "git stash push"},
      {"beyond the last entry", {}, apply(5), "git stash apply stash@{5}"},
      {"largest position",
       {},
       apply(SIZE_MAX),
       "git stash apply stash@{" + std::to_string(SIZE_MAX) + "}"},
      {"apply with index locked",
       [](const TempRepo& r) {
         // The checkout clears the local edit first, so this apply can fail only on the lock, not
         // on a collision with a.txt.
         r.git({"checkout", "-q", "--", "a.txt"});
         r.write(".git/index.lock", "");
       },
       apply(0), "git stash apply stash@{0}"},
      {"colliding changes", {}, apply(0), "git stash apply stash@{0}"},
  };
  // Each case gets a fresh repository holding one stash of a.txt, a local edit of a.txt and an
  // untracked u.txt, plus its own setup.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    repo.write("a.txt", "stashed\n");
    repo.git({"stash", "push", "-q"});
    repo.write("a.txt", "local\n");
    repo.write("u.txt", "untracked\n");
    if (c.setup) c.setup(repo);
    const auto before = capture_state(repo);
    auto result = c.run(repo.str());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().outermost(), c.text) << result.error().full();
    // Every failure must keep the underlying error beneath the outermost message.
    EXPECT_NE(result.error().cause(), nullptr);
    // The capture covers files, index, references, HEAD, stash log and reachable commits. None may
    // change on failure.
    EXPECT_EQ(capture_state(repo), before);
  }
}

TEST(SaveStash, RepositoryWithoutCommitsFails) {
  TempRepo repo;
  repo.write("a.txt", "a\n");
  repo.git({"add", "a.txt"});
  const auto before = capture_state(repo);
  // With no commit there is no HEAD to stash against, so the push fails even with a.txt staged.
  auto result = save_stash(repo.str(), "");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().outermost(), "git stash push");
  EXPECT_EQ(capture_state(repo), before);
}

TEST(SaveStash, IncludeUntrackedTakesNewFilesButNotIgnoredOnes) {
  TempRepo repo;
  repo.commit_file(".gitignore", "*.log\n", "ignore logs");
  repo.write(".gitignore", "*.log\n*.tmp\n");
  repo.write("new.txt", "untracked\n");
  repo.write("build.log", "ignored\n");
  // The third argument asks for untracked files as well.
  ASSERT_TRUE(save_stash(repo.str(), "with new files", true));
  EXPECT_EQ(stash_messages(repo), "On main: with new files\n");
  // Only the ignored file is left; the stash's third parent holds the untracked one.
  EXPECT_EQ(repo.git({"status", "--porcelain", "--ignored"}), "!! build.log\n");
  EXPECT_EQ(repo.git({"show", "stash@{0}^3:new.txt"}), "untracked\n");
  // Popping brings new.txt back from that third parent.
  repo.git({"stash", "pop", "-q"});
  EXPECT_EQ(repo.read("new.txt"), "untracked\n");
}

std::string stash_list(const TempRepo& repo) {
  return repo.git({"stash", "list", "--format=%gd %gs"});
}

// Three entries: stash@{0} "three" … stash@{2} "one", each changing a.txt.
void three_stashes(const TempRepo& repo) {
  repo.commit_file("a.txt", "a\n", "first");
  for (const char* name : {"one", "two", "three"}) {
    repo.write("a.txt", std::string(name) + "\n");
    repo.git({"stash", "push", "-q", "-m", name});
  }
}

TEST(PopStash, AppliesAndDropsThatEntryOnly) {
  TempRepo repo;
  three_stashes(repo);
  // Position 1 is "two". After the pop "three" stays at 0 and "one" moves from 2 to 1.
  auto popped = pop_stash(repo.str(), 1);
  ASSERT_TRUE(popped) << popped.error().full();
  EXPECT_TRUE(popped->empty());
  EXPECT_EQ(repo.read("a.txt"), "two\n");
  EXPECT_EQ(stash_list(repo), "stash@{0} On main: three\nstash@{1} On main: one\n");
}

TEST(PopStash, ConflictsKeepTheEntry) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.write("a.txt", "stashed\n");
  repo.git({"stash", "push", "-q", "-m", "work"});
  repo.commit_file("a.txt", "committed\n", "second");
  auto popped = pop_stash(repo.str(), 0);
  ASSERT_TRUE(popped) << popped.error().full();
  EXPECT_EQ(*popped, std::vector<std::string>{"a.txt"});
  // The entry survives because the apply left a.txt conflicted.
  EXPECT_EQ(stash_list(repo), "stash@{0} On main: work\n");
}

TEST(PopStash, RefusedApplyKeepsEntryAndTree) {
  TempRepo repo;
  three_stashes(repo);
  repo.write("a.txt", "local\n");
  const auto before = capture_state(repo);
  // The local edit of a.txt makes the apply refuse, so the drop never runs.
  auto popped = pop_stash(repo.str(), 0);
  ASSERT_FALSE(popped);
  EXPECT_EQ(popped.error().outermost(), "git stash apply stash@{0}");
  EXPECT_EQ(capture_state(repo), before);
  // The first 25 characters are exactly the first line, "stash@{0} On main: three" and its
  // newline.
  EXPECT_EQ(stash_list(repo).substr(0, 25), "stash@{0} On main: three\n");
}

TEST(DropStash, RemovesOneEntryAndRefusesMissingOnes) {
  TempRepo repo;
  three_stashes(repo);
  ASSERT_TRUE(drop_stash(repo.str(), 0));
  EXPECT_EQ(stash_list(repo), "stash@{0} On main: two\nstash@{1} On main: one\n");
  EXPECT_EQ(repo.read("a.txt"), "a\n");
  // After the first drop, position 1 is "one", leaving "two" alone.
  ASSERT_TRUE(drop_stash(repo.str(), 1));
  EXPECT_EQ(stash_list(repo), "stash@{0} On main: two\n");
  // Position 4 is past the one remaining entry. The error carries both the command and a readable
  // sentence, and the list stays as it was.
  auto missing = drop_stash(repo.str(), 4);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().outermost(), "git stash drop stash@{4}");
  EXPECT_EQ(missing.error().sentence(), "Cannot drop stash@{4}: there is no such stash");
  EXPECT_EQ(stash_list(repo), "stash@{0} On main: two\n");
}

TEST(Stash, NoRepositoryAtPath) {
  TempDir dir;
  // A plain directory with no repository at or above it fails for save and apply alike, and the
  // message includes the path.
  auto saved = save_stash(dir.str(), "");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().outermost(), "no git repository at or above " + dir.str());
  auto applied = apply_stash(dir.str(), 0);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().outermost(), "no git repository at or above " + dir.str());
}

}  // namespace
}  // namespace git_client
