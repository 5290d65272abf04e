/*
 * Tests the whole-file operations stage_file, unstage_file, stage_all, unstage_all and
 * discard_file, checking results through git's own NUL-separated output. It covers names that
 * could be read as globs or options, dangling and directory symbolic links, nested repositories,
 * and paths that escape the working tree. Failure tests compare the outermost error text and
 * whether a cause is wrapped, and require that capture_state is unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "operations/hunk_operations.hpp"
#include "operations/index_operations.hpp"
#include "operations/tests/repo_state.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::capture_state;
using testing::TempDir;
using testing::TempRepo;

// Texts joined by NUL bytes, each one terminated, as `git … -z` prints them.
std::string z(std::initializer_list<std::string> parts) {
  std::string out;
  // Each part gets a trailing NUL, so z({"M", "a"}) is "M\0a\0", the shape --name-status -z
  // prints.
  for (const auto& p : parts) out += p + '\0';
  return out;
}

std::string porcelain(const TempRepo& repo) {
  // --untracked-files=all lists files inside untracked directories one by one, such as
  // dir/new.txt, so the comparison sees them.
  return repo.git({"status", "--porcelain=v1", "-z", "--untracked-files=all"});
}

std::string staged_names(const TempRepo& repo) {
  return repo.git({"diff", "--cached", "--name-status", "-z"});
}

TEST(StageFile, ModifiedDeletedAndUntracked) {
  TempRepo repo;
  repo.commit_file("kept.txt", "one\n", "first");
  repo.commit_file("gone.txt", "bye\n", "second");
  repo.write("kept.txt", "two\n");
  repo.remove("gone.txt");
  repo.write("new.txt", "fresh\n");

  ASSERT_TRUE(stage_file(repo.str(), "kept.txt"));
  ASSERT_TRUE(stage_file(repo.str(), "gone.txt"));
  ASSERT_TRUE(stage_file(repo.str(), "new.txt"));
  // git prints these entries in path order, so the deletion comes first.
  EXPECT_EQ(staged_names(repo), z({"D", "gone.txt", "M", "kept.txt", "A", "new.txt"}));
  EXPECT_EQ(repo.git({"diff", "--name-only"}), "");
}

// Names that a shell, a pattern matcher or a C string would misread must address only that file.
TEST(StageFile, AwkwardNamesAddressOnlyThemselves) {
  const std::vector<std::string> names = {"with space.txt",
                                          "-leading-dash",
                                          "gr\xC3\xBC\xC3\x9F.txt",
                                          "latin\xE9.txt",
                                          "*.c",
                                          "[ab]",
                                          "?",
                                          "!neg"};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    TempRepo repo;
    // Files every pattern above would also match.
    for (const char* other : {"a", "b", "x.c", "y.c", "neg", "a.txt"}) repo.write(other, "other\n");
    repo.write(name, "content\n");
    ASSERT_TRUE(stage_file(repo.str(), name));
    // With core.quotePath=false the non-ASCII names come back as raw bytes, matching `name`
    // exactly.
    EXPECT_EQ(repo.git({"-c", "core.quotePath=false", "diff", "--cached", "--name-status", "-z"}),
              z({"A", name}));
    ASSERT_TRUE(unstage_file(repo.str(), name));
    EXPECT_EQ(staged_names(repo), "");
  }
}

TEST(StageFile, SymbolicLinkToNothingIsStagedNotDeleted) {
  TempRepo repo;
  // The link points at nothing, so a check through the link would see no file. Staging must still
  // record a changed link (M), not a deletion.
  std::filesystem::create_symlink("missing-target", repo.path() / "link");
  repo.git({"add", "link"});
  repo.git({"commit", "-q", "-m", "link"});
  std::filesystem::remove(repo.path() / "link");
  std::filesystem::create_symlink("other-missing", repo.path() / "link");

  ASSERT_TRUE(stage_file(repo.str(), "link"));
  EXPECT_EQ(staged_names(repo), z({"M", "link"}));
}

TEST(UnstageFile, RestoresHeadVersionOfThatPathOnly) {
  TempRepo repo;
  repo.commit_file("a.c", "a\n", "a");
  repo.commit_file("*.c", "star\n", "star");
  repo.write("a.c", "a2\n");
  repo.write("*.c", "star2\n");
  repo.write("added.c", "new\n");
  repo.git({"add", "-A"});

  // Only the literal file "*.c" is reset; a.c stays staged, which a glob reading of the name would
  // have undone.
  ASSERT_TRUE(unstage_file(repo.str(), "*.c"));
  EXPECT_EQ(staged_names(repo), z({"M", "a.c", "A", "added.c"}));
  ASSERT_TRUE(unstage_file(repo.str(), "added.c"));
  EXPECT_EQ(staged_names(repo), z({"M", "a.c"}));
  // Unstaging a newly added path removes it from the index but keeps the file on disk.
  EXPECT_EQ(repo.read("added.c"), "new\n");
}

TEST(UnstageFile, WithoutCommitsRemovesFromIndexAndToleratesUnknownPaths) {
  TempRepo repo;
  repo.write("a.txt", "a\n");
  repo.write("b.txt", "b\n");
  repo.git({"add", "a.txt", "b.txt"});
  ASSERT_TRUE(unstage_file(repo.str(), "a.txt"));
  // With no commits there is no HEAD to restore from; the path is dropped from the index, and an
  // unknown path is not an error.
  ASSERT_TRUE(unstage_file(repo.str(), "never-there"));
  EXPECT_EQ(repo.git({"ls-files"}), "b.txt\n");
}

TEST(StageAll, StagesEverythingAndUnstageAllUndoesIt) {
  TempRepo repo;
  repo.commit_file("kept.txt", "one\n", "first");
  repo.commit_file("gone.txt", "bye\n", "second");
  repo.write("kept.txt", "two\n");
  repo.remove("gone.txt");
  repo.write("dir/new.txt", "fresh\n");
  const auto before = porcelain(repo);

  ASSERT_TRUE(stage_all(repo.str()));
  EXPECT_EQ(staged_names(repo), z({"A", "dir/new.txt", "D", "gone.txt", "M", "kept.txt"}));
  EXPECT_EQ(repo.git({"diff", "--name-only"}), "");

  ASSERT_TRUE(unstage_all(repo.str()));
  // The porcelain output, including the unstaged deletion and untracked dir/new.txt, must be
  // exactly as before stage_all.
  EXPECT_EQ(porcelain(repo), before);
}

TEST(UnstageAll, WithoutCommitsEmptiesIndex) {
  TempRepo repo;
  repo.write("a.txt", "a\n");
  repo.git({"add", "a.txt"});
  ASSERT_TRUE(unstage_all(repo.str()));
  EXPECT_EQ(repo.git({"ls-files"}), "");
  EXPECT_EQ(repo.read("a.txt"), "a\n");
}

TEST(DiscardFile, DeletesUntrackedAndRestoresTrackedFromIndex) {
  TempRepo repo;
  repo.commit_file("t.txt", "head\n", "first");
  repo.write("t.txt", "staged\n");
  repo.git({"add", "t.txt"});
  repo.write("t.txt", "worktree\n");
  repo.write("u.txt", "untracked\n");
  repo.write("u2.txt", "untracked too\n");

  ASSERT_TRUE(discard_file(repo.str(), "t.txt"));
  // The tracked file comes back as its staged content, not as HEAD's.
  EXPECT_EQ(repo.read("t.txt"), "staged\n");
  ASSERT_TRUE(discard_file(repo.str(), "u.txt"));
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "u.txt"));
  EXPECT_TRUE(std::filesystem::exists(repo.path() / "u2.txt"));
  // Discarding an untracked file that is already gone still succeeds.
  ASSERT_TRUE(discard_file(repo.str(), "u.txt"));  // already gone
}

TEST(DiscardFile, NestedRepositoryIsNeverDeleted) {
  TempRepo repo;
  repo.commit_file("f.txt", "f\n", "first");
  repo.write("nested/inner.txt", "inner\n");
  testing::git(repo.path() / "nested", {"init", "-q"});
  const auto before = capture_state(repo);
  (void)discard_file(repo.str(), "nested");
  (void)discard_file(repo.str(), "nested/");
  EXPECT_EQ(capture_state(repo).files, before.files);
}

TEST(DiscardFile, PatternNamesRestoreOnlyThemselves) {
  TempRepo repo;
  repo.commit_file("a.c", "a\n", "a");
  repo.commit_file("*.c", "star\n", "star");
  repo.write("a.c", "a changed\n");
  repo.write("*.c", "star changed\n");
  ASSERT_TRUE(discard_file(repo.str(), "*.c"));
  EXPECT_EQ(repo.read("*.c"), "star\n");
  EXPECT_EQ(repo.read("a.c"), "a changed\n");
}

// A path from outside input must never reach a file outside the working tree.
TEST(DiscardFile, PathsLeavingTheWorkingTreeTouchNothing) {
  TempDir outside;
  // The repository sits inside `outside`, so "../victim.txt" from its working tree names the
  // victim file.
  TempRepo repo(outside.path() / "repo");
  std::filesystem::create_directories(repo.path());
  repo.git({"init", "-q", "-b", "main"});
  std::ofstream(outside.path() / "victim.txt") << "keep me\n";
  // The link points at the outside directory, so "link/victim.txt" reaches the victim through it.
  std::filesystem::create_symlink(outside.path(), repo.path() / "link");
  const auto before = capture_state(repo);

  for (const std::string& path : std::vector<std::string>{
           "../victim.txt", (outside.path() / "victim.txt").string(), "link/victim.txt",
           "sub/../../victim.txt", std::string("victim.txt\0../x", 15)}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(stage_file(repo.str(), path));
    EXPECT_FALSE(stage_hunk(repo.str(), path, 0, false));
    EXPECT_FALSE(discard_hunk(repo.str(), path, 0));
    (void)discard_file(repo.str(), path);
    (void)unstage_file(repo.str(), path);
    EXPECT_TRUE(std::filesystem::exists(outside.path() / "victim.txt"));
  }
  EXPECT_EQ(testing::read_file(outside.path() / "victim.txt"), "keep me\n");
  EXPECT_EQ(capture_state(repo).files, before.files);
  // Nothing from outside was read into the repository either.
  EXPECT_EQ(repo.git({"ls-files", "--stage"}), "");
}

TEST(StageFile, RefusesAFileBeyondASymbolicLink) {
  TempDir outside;
  std::ofstream(outside.path() / "secret.txt") << "secret\n";
  TempRepo repo;
  std::filesystem::create_symlink(outside.path(), repo.path() / "link");
  auto result = stage_file(repo.str(), "link/secret.txt");
  ASSERT_FALSE(result);
  // The outer text names the git step and the cause gives the reason, so a caller can show both.
  EXPECT_EQ(result.error().outermost(), "git add link/secret.txt");
  ASSERT_NE(result.error().cause(), nullptr);
  EXPECT_EQ(result.error().cause()->text(), "path is beyond a symbolic link");
  EXPECT_EQ(repo.git({"ls-files", "--stage"}), "");
  // The link itself is an ordinary untracked entry.
  ASSERT_TRUE(stage_file(repo.str(), "link"));
  // 120000 is git's mode for a symbolic link, so the link was staged as a link and not followed.
  EXPECT_EQ(repo.git({"ls-files", "--stage"}).substr(0, 6), "120000");
}

TEST(IndexOperations, BadPathsAreCleanErrors) {
  TempRepo repo;
  repo.commit_file("f.txt", "f\n", "first");
  struct Case {
    std::string path;
    std::string reason;
  };
  // Each bad path must be refused by all three operations, with the same reason as the cause and
  // with the operation's own git command as the outer text.
  const Case cases[] = {
      {"", "path is empty"},
      {"../x", "path is outside the working tree"},
      {"/etc/hostname", "path is outside the working tree"},
      {"a/../../x", "path is outside the working tree"},
      {std::string("f.txt\0x", 7), "path contains a NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto before = capture_state(repo);
    auto staged = stage_file(repo.str(), c.path);
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().outermost(), "git add " + c.path);
    ASSERT_NE(staged.error().cause(), nullptr);
    EXPECT_EQ(staged.error().cause()->text(), c.reason);
    auto unstaged = unstage_file(repo.str(), c.path);
    ASSERT_FALSE(unstaged);
    EXPECT_EQ(unstaged.error().outermost(), "git reset HEAD -- " + c.path);
    auto discarded = discard_file(repo.str(), c.path);
    ASSERT_FALSE(discarded);
    EXPECT_EQ(discarded.error().outermost(), "git restore " + c.path);
    EXPECT_EQ(capture_state(repo), before);
  }
}

// Every failure of the table that a real repository can produce: the outermost text, whether it
// wraps a cause, and that nothing in the repository changed.
TEST(IndexOperations, FailuresChangeNothing) {
  struct Case {
    std::string name;
    std::function<void(const TempRepo&)> setup;
    std::function<Status(const std::string&)> run;
    std::string text;  // exact outermost text; "*" prefix means: starts with the rest
    bool wraps;
  };
  const auto lock_index = [](const TempRepo& r) { r.write(".git/index.lock", ""); };
  const auto corrupt_index = [](const TempRepo& r) { r.write(".git/index", "DIRC garbage"); };
  // Each case makes one step fail on purpose. In every case shown the outermost text is exact and
  // a cause is wrapped.
  const Case cases[] = {
      {"stage: index locked", lock_index, [](auto& p) { return stage_file(p, "f.txt"); },
       "git add f.txt", true},
      {"stage: a folder", [](auto& r) { r.write("dir/x", "x\n"); },
       [](auto& p) { return stage_file(p, "dir"); }, "git add dir", true},
      {"stage all: index locked", lock_index, [](auto& p) { return stage_all(p); }, "git add --all",
       true},
      {"unstage: index locked", lock_index, [](auto& p) { return unstage_file(p, "f.txt"); },
       "git reset HEAD -- f.txt", true},
      {"unstage all: index locked", lock_index, [](auto& p) { return unstage_all(p); },
       "git reset HEAD", true},
      {"discard: index locked", lock_index, [](auto& p) { return discard_file(p, "f.txt"); },
       "git restore f.txt", true},
      {"discard: broken index", corrupt_index, [](auto& p) { return discard_file(p, "f.txt"); },
       "git restore f.txt", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    // HEAD, the index and the work tree each hold a different f.txt, so every operation has
    // something it could change.
    repo.commit_file("f.txt", "committed\n", "first");
    repo.write("f.txt", "staged\n");
    repo.git({"add", "f.txt"});
    repo.write("f.txt", "changed\n");
    if (c.setup) c.setup(repo);
    const auto before = capture_state(repo);
    auto result = c.run(repo.str());
    ASSERT_FALSE(result);
    const auto& error = result.error();
    if (c.text.starts_with("*")) {
      EXPECT_TRUE(error.outermost().starts_with(c.text.substr(1))) << error.full();
    } else {
      EXPECT_EQ(error.outermost(), c.text) << error.full();
    }
    EXPECT_EQ(error.cause() != nullptr, c.wraps) << error.full();
    EXPECT_EQ(capture_state(repo), before);
  }
}

TEST(IndexOperations, NoRepositoryAtPath) {
  TempDir dir;
  const std::string expected = "no git repository at or above " + dir.str();
  for (auto result : {stage_file(dir.str(), "f"), unstage_file(dir.str(), "f"),
                      stage_all(dir.str()), unstage_all(dir.str()), discard_file(dir.str(), "f")}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().outermost(), expected);
    // The lookup failure also carries a cause beneath its outer message.
    EXPECT_NE(result.error().cause(), nullptr);
  }
}

}  // namespace
}  // namespace git_client
