/*
 * Tests the stage_hunk and discard_hunk overloads that pick a hunk by its position in the file's
 * current diff. ThreeHunks commits thirty numbered lines and then marks three far-apart lines in
 * the work tree. Its hunks() reads git's own diff for one side, and split_hunks cuts that diff
 * into hunks, so results are compared with git's text rather than with the operations' own
 * parsing. Further tests cover awkward names, a content filter, submodules, bad indexes and paths,
 * and failures caused by a locked or corrupt index; after each failure capture_state must be
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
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

// Thirty numbered lines; `changed` lines get a marker, far enough apart to make separate hunks.
std::string numbered(std::initializer_list<int> changed) {
  return testing::numbered_lines(30, changed);
}

// A file with three working-tree hunks, at lines 3, 15 and 27.
struct ThreeHunks {
  TempRepo repo;
  std::string name;
  explicit ThreeHunks(std::string file = "f.txt") : name(std::move(file)) {
    repo.commit_file(name, numbered({}), "base");
    repo.write(name, numbered({3, 15, 27}));
  }
  // The diff of one side without its header lines, which name the blobs.
  std::string hunks(bool cached) const {
    // Passing -U3 explicitly keeps the hunk shapes independent of any diff.context setting.
    std::vector<std::string> args{"diff", "-U3"};
    if (cached) args.push_back("--cached");
    // The "--" keeps a name like "-dash" from being read as an option, and :(literal) keeps "*.c"
    // or "[ab]" from matching other files.
    args.push_back("--");
    args.push_back(":(literal)" + name);
    const auto out = repo.git(args);
    // The first "\n@@" ends the diff --git/index/---/+++ header lines; with no hunk at all the
    // result is empty.
    const auto at = out.find("\n@@");
    return at == std::string::npos ? "" : out.substr(at + 1);
  }
};

// The text of a unified diff's hunks, one string per hunk.
std::vector<std::string> split_hunks(const std::string& diff) {
  std::vector<std::string> hunks;
  size_t pos = 0;
  // A hunk runs from its "@@ -" to the next line that begins with "@@ -". The newline before that
  // next header stays with the current hunk, so "@@ -1 +1 @@\n-a\n+b\n@@ -5…" yields a first hunk
  // ending in "+b\n".
  while ((pos = diff.find("@@ -", pos)) != std::string::npos) {
    size_t next = diff.find("\n@@ -", pos);
    const size_t end = next == std::string::npos ? diff.size() : next + 1;
    hunks.push_back(diff.substr(pos, end - pos));
    pos = end;
  }
  return hunks;
}

TEST(StageHunk, StagesExactlyTheChosenHunk) {
  ThreeHunks f;
  const auto all = split_hunks(f.hunks(false));
  ASSERT_EQ(all.size(), 3u);

  ASSERT_TRUE(stage_hunk(f.repo.str(), f.name, 1, false));
  const auto staged = split_hunks(f.hunks(true));
  const auto unstaged = split_hunks(f.hunks(false));
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_NE(staged[0].find("+line 15 changed"), std::string::npos);
  // The index starts equal to HEAD, so the staged hunk must match the work-tree hunk byte for
  // byte, header included.
  EXPECT_EQ(staged[0], all[1]);
  ASSERT_EQ(unstaged.size(), 2u);
  EXPECT_NE(unstaged[0].find("+line 3 changed"), std::string::npos);
  EXPECT_NE(unstaged[1].find("+line 27 changed"), std::string::npos);
  // Staging changes only the index; the work-tree file keeps all three changes.
  EXPECT_EQ(f.repo.read(f.name), numbered({3, 15, 27}));
}

TEST(StageHunk, EachHunkInTurnAndUnstageReversesExactlyOne) {
  // Each position is staged on its own fresh repository, so hunk indexes 0, 1 and 2 are each
  // checked against git's own hunk.
  for (size_t chosen = 0; chosen < 3; ++chosen) {
    SCOPED_TRACE(chosen);
    ThreeHunks f;
    const auto all = split_hunks(f.hunks(false));
    ASSERT_TRUE(stage_hunk(f.repo.str(), f.name, chosen, false));
    const auto staged = split_hunks(f.hunks(true));
    ASSERT_EQ(staged.size(), 1u);
    EXPECT_EQ(staged[0], all[chosen]);
  }

  // With everything staged, unstaging the middle hunk leaves the outer two staged.
  ThreeHunks f;
  f.repo.git({"add", f.name});
  const auto all = split_hunks(f.hunks(true));
  ASSERT_EQ(all.size(), 3u);
  // This unstages hunk 1, the line-15 change, from an index that holds all three changes.
  ASSERT_TRUE(stage_hunk(f.repo.str(), f.name, 1, true));
  const auto staged = split_hunks(f.hunks(true));
  const auto unstaged = split_hunks(f.hunks(false));
  ASSERT_EQ(staged.size(), 2u);
  // The first staged hunk is compared whole; the remaining hunk and the unstaged one are checked
  // only by the line they carry.
  EXPECT_EQ(staged[0], all[0]);
  EXPECT_NE(staged[1].find("+line 27 changed"), std::string::npos);
  ASSERT_EQ(unstaged.size(), 1u);
  EXPECT_NE(unstaged[0].find("+line 15 changed"), std::string::npos);
  EXPECT_EQ(f.repo.read(f.name), numbered({3, 15, 27}));
}

// An index git wrote without its checksum (index.skipHash) is staged into like any other, and git
// reads what was written.
TEST(StageHunk, IndexWithoutItsChecksum) {
  ThreeHunks f;
  const auto index = f.repo.path() / ".git" / "index";
  std::string bytes;
  {
    std::ifstream in(index, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The index file ends in a 20-byte checksum, and zeroing it gives the form described above.
  std::fill(bytes.end() - 20, bytes.end(), '\0');
  std::ofstream(index, std::ios::binary | std::ios::trunc) << bytes;
  const auto expected = split_hunks(f.hunks(false))[1];
  ASSERT_TRUE(stage_hunk(f.repo.str(), f.name, 1, false));
  // The entire cached diff must be that one hunk, which shows that git could read the index
  // written back.
  EXPECT_EQ(f.hunks(true), expected);
}

TEST(DiscardHunk, RestoresExactlyTheChosenHunk) {
  ThreeHunks f;
  f.repo.write("other.txt", "untouched\n");
  // Indexes refer to the diff as it is at each call. After hunk 2 is discarded, hunk 0 is still
  // the line-3 change.
  ASSERT_TRUE(discard_hunk(f.repo.str(), f.name, 2));
  EXPECT_EQ(f.repo.read(f.name), numbered({3, 15}));
  ASSERT_TRUE(discard_hunk(f.repo.str(), f.name, 0));
  EXPECT_EQ(f.repo.read(f.name), numbered({15}));
  // Discarding leaves the index alone, and the untracked other.txt is untouched.
  EXPECT_EQ(f.repo.git({"diff", "--cached"}), "");
  EXPECT_EQ(f.repo.read("other.txt"), "untouched\n");
}

TEST(DiscardHunk, KeepsStagedContentAsBaseline) {
  ThreeHunks f;
  f.repo.git({"add", f.name});
  f.repo.write(f.name, numbered({3, 15, 20, 27}));
  ASSERT_TRUE(discard_hunk(f.repo.str(), f.name, 0));
  EXPECT_EQ(f.repo.read(f.name), numbered({3, 15, 27}));
}

TEST(StageHunk, UntrackedFileIsStagedWholeWhateverTheIndex) {
  TempRepo repo;
  repo.commit_file("base.txt", "base\n", "base");
  repo.write("new file.txt", "a\nb\n");
  // Index 42 lies far past any hunk, yet the call succeeds and adds the whole untracked file.
  ASSERT_TRUE(stage_hunk(repo.str(), "new file.txt", 42, false));
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-status"}), "A\tnew file.txt\n");
}

TEST(StageHunk, DeletedFileAndNewFileAreOneHunkEach) {
  TempRepo repo;
  repo.commit_file("gone.txt", "a\nb\n", "base");
  repo.remove("gone.txt");
  // A deleted file's diff is one hunk, so index 1 is refused and nothing is staged.
  auto missing = stage_hunk(repo.str(), "gone.txt", 1, false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().outermost(), "hunk 1 not found for gone.txt");
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-status"}), "");
  ASSERT_TRUE(stage_hunk(repo.str(), "gone.txt", 0, false));
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-status"}), "D\tgone.txt\n");

  // A newly added file: its removal from the index is the one hunk of the unstage side.
  repo.write("added.txt", "x\n");
  repo.git({"add", "added.txt"});
  // For a newly added file the unstage side likewise has exactly one hunk, and removing it keeps
  // the file on disk.
  auto beyond = stage_hunk(repo.str(), "added.txt", 1, true);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().outermost(), "hunk 1 not found for added.txt");
  ASSERT_TRUE(stage_hunk(repo.str(), "added.txt", 0, true));
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-status"}), "D\tgone.txt\n");
  EXPECT_EQ(repo.read("added.txt"), "x\n");

  // Discarding the unstaged deletion brings the file back.
  repo.git({"reset", "-q"});
  auto result = discard_hunk(repo.str(), "gone.txt", 0);
  ASSERT_TRUE(result) << result.error().full();
  EXPECT_EQ(repo.read("gone.txt"), "a\nb\n");
}

TEST(HunkOperations, AwkwardNamesAddressOnlyThemselves) {
  // Names with a space, a leading dash, non-ASCII bytes, and glob characters.
  const std::vector<std::string> names = {"with space.txt", "-dash", "gr\xC3\xBC\xC3\x9F",
                                          "latin\xE9",      "*.c",   "[ab]"};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    ThreeHunks f(name);
    // Files a pattern reading of the name would also reach, each with changes of its own.
    for (const char* other : {"a", "b", "x.c"}) {
      f.repo.commit_file(other, numbered({}), other);
      f.repo.write(other, numbered({3, 15, 27}));
    }
    const auto others_before = f.repo.git({"diff", "--", "a", "b", "x.c"});
    ASSERT_TRUE(stage_hunk(f.repo.str(), name, 2, false));
    ASSERT_TRUE(stage_hunk(f.repo.str(), name, 0, false));
    ASSERT_TRUE(stage_hunk(f.repo.str(), name, 0, true));
    ASSERT_TRUE(discard_hunk(f.repo.str(), name, 0));
    EXPECT_EQ(f.repo.git({"diff", "--", "a", "b", "x.c"}), others_before);
    EXPECT_EQ(f.repo.git({"diff", "--cached", "--", "a", "b", "x.c"}), "");
    // The -z option prints the name raw and NUL-terminated, so the comparison includes its exact
    // bytes.
    EXPECT_EQ(f.repo.git({"diff", "--cached", "--name-only", "-z"}), name + '\0');
    EXPECT_EQ(f.repo.read(name), numbered({15, 27}));
  }
}

// A file emptied in the work tree under a content filter (`* text=auto`): its one hunk removes
// every line. Staging it, taking it back and discarding it give what git gives.
TEST(HunkOperations, EmptiedFileUnderAFilter) {
  TempRepo repo;
  repo.commit_file(".gitattributes", "* text=auto\n", "attributes");
  repo.commit_file("f.txt", "a\nb\n", "base");
  repo.write("f.txt", "");
  ASSERT_TRUE(stage_hunk(repo.str(), "f.txt", 0, false));
  // The numstat line "0\t2" means no lines were added and both lines were removed in the index.
  EXPECT_EQ(repo.git({"diff", "--cached", "--numstat"}), "0\t2\tf.txt\n");
  ASSERT_TRUE(stage_hunk(repo.str(), "f.txt", 0, true));
  EXPECT_EQ(repo.git({"diff", "--cached"}), "");
  ASSERT_TRUE(discard_hunk(repo.str(), "f.txt", 0));
  EXPECT_EQ(repo.read("f.txt"), "a\nb\n");
  // An empty status after the round trip means the work tree and index match HEAD again.
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

// A submodule's change is a commit checked out in its own repository: discarding it here is
// refused with a sentence, and nothing in either repository changes.
TEST(HunkOperations, SubmoduleDiscardIsRefusedWithAReason) {
  TempRepo inner;
  inner.commit_file("i.txt", "1\n", "inner");
  TempRepo repo;
  repo.commit_file("f.txt", "a\n", "base");
  // git refuses file-transport clones for submodules by default, and this setting lets the local
  // repository be added.
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.str(), "sub"});
  repo.git({"commit", "-qm", "submodule"});
  // The identity is passed with -c so the commit needs no user config. It moves the submodule's
  // HEAD, which the parent reports as " M sub".
  testing::git(repo.path() / "sub", {"-c", "user.name=T", "-c", "user.email=t@example.com",
                                     "commit", "-q", "--allow-empty", "-m", "moved on"});
  const std::string moved = testing::git(repo.path() / "sub", {"rev-parse", "HEAD"});
  const std::string status = repo.git({"status", "--porcelain"});
  ASSERT_EQ(status, " M sub\n");
  // Both the hunk discard and the whole-file discard must refuse with the same sentence and leave
  // both repositories as they were.
  for (const auto& discard :
       {std::function<Status()>([&] { return discard_hunk(repo.str(), "sub", 0); }),
        std::function<Status()>([&] { return discard_file(repo.str(), "sub"); })}) {
    auto refused = discard();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().sentence(),
              "sub is a submodule: discard its changes inside it, or check out the commit it "
              "records there");
    EXPECT_EQ(repo.git({"status", "--porcelain"}), status);
    EXPECT_EQ(testing::git(repo.path() / "sub", {"rev-parse", "HEAD"}), moved);
  }
}

TEST(HunkOperations, BadInputIsACleanError) {
  ThreeHunks f;
  f.repo.commit_file("bin", std::string("\0\1\2binary", 9), "binary");
  f.repo.write("bin", std::string("\0\1\3binary", 9));
  f.repo.write("untracked.txt", "u\n");
  struct Case {
    std::string name;
    std::function<Status()> run;
    std::string text;
  };
  const std::string repo = f.repo.str();
  // Out-of-range indexes, including SIZE_MAX, must name the exact number. The "nothing staged"
  // case fails because the index equals HEAD. Untracked, unknown and binary paths have no hunk to
  // discard or stage. Paths outside the tree, absolute paths, a path with a NUL and an empty path
  // fail with the text of the git step instead.
  const Case cases[] = {
      {"far out of range", [&] { return stage_hunk(repo, "f.txt", 1'000'000'000, false); },
       "hunk 1000000000 not found for f.txt"},
      {"largest index", [&] { return discard_hunk(repo, "f.txt", SIZE_MAX); },
       "hunk " + std::to_string(SIZE_MAX) + " not found for f.txt"},
      {"just past the end", [&] { return stage_hunk(repo, "f.txt", 3, false); },
       "hunk 3 not found for f.txt"},
      {"nothing staged", [&] { return stage_hunk(repo, "f.txt", 0, true); },
       "hunk 0 not found for f.txt"},
      {"discard untracked", [&] { return discard_hunk(repo, "untracked.txt", 0); },
       "hunk 0 not found for untracked.txt"},
      {"unknown path", [&] { return stage_hunk(repo, "left.txt", 0, false); },
       "hunk 0 not found for left.txt"},
      {"binary file", [&] { return stage_hunk(repo, "bin", 0, false); },
       "hunk 0 not found for bin"},
      {"binary file discard", [&] { return discard_hunk(repo, "bin", 0); },
       "hunk 0 not found for bin"},
      {"outside", [&] { return discard_hunk(repo, "../f.txt", 0); },
       "git discard hunk 0 of ../f.txt"},
      {"absolute", [&] { return stage_hunk(repo, "/etc/hostname", 0, false); },
       "git apply --cached hunk 0 of /etc/hostname"},
      {"absolute unstage", [&] { return stage_hunk(repo, "/f.txt", 0, true); },
       "git apply --cached --reverse hunk 0 of /f.txt"},
      {"nul", [&] { return stage_hunk(repo, std::string("f.txt\0", 6), 0, false); },
       std::string("git apply --cached hunk 0 of f.txt\0", 35)},
      {"empty", [&] { return discard_hunk(repo, "", 0); }, "git discard hunk 0 of "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = capture_state(f.repo);
    auto result = c.run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().outermost(), c.text) << result.error().full();
    EXPECT_EQ(capture_state(f.repo), before);
  }
}

// The path left the working tree after the snapshot was taken: the file's deletion is now its
// only hunk, so a hunk index from the old diff addresses nothing.
TEST(HunkOperations, PathGoneSinceSnapshot) {
  ThreeHunks f;
  // After removal the file's deletion is its only hunk, so indexes 2 and 1, taken from the
  // three-hunk diff, must both be refused.
  f.repo.remove(f.name);
  const auto before = capture_state(f.repo);
  auto result = stage_hunk(f.repo.str(), f.name, 2, false);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().outermost(), "hunk 2 not found for f.txt");
  auto discarded = discard_hunk(f.repo.str(), f.name, 1);
  ASSERT_FALSE(discarded);
  EXPECT_EQ(discarded.error().outermost(), "hunk 1 not found for f.txt");
  EXPECT_EQ(capture_state(f.repo), before);
}

TEST(HunkOperations, FailuresChangeNothing) {
  struct Case {
    std::string name;
    std::function<void(const TempRepo&)> setup;
    std::function<Status(const std::string&)> run;
    std::string text;
  };
  // With `index.lock` present git treats the index as being written, so every writing step fails.
  const auto lock_index = [](const TempRepo& r) { r.write(".git/index.lock", ""); };
  // The index is overwritten with text that starts with "DIRC" followed by garbage, so git cannot
  // read it.
  const auto corrupt_index = [](const TempRepo& r) { r.write(".git/index", "DIRC garbage"); };
  const Case cases[] = {
      {"stage, index unreadable", corrupt_index,
       [](auto& p) { return stage_hunk(p, "f.txt", 0, false); }, "git apply --cached hunk 0 of f.txt"},
      {"unstage, index unreadable", corrupt_index,
       [](auto& p) { return stage_hunk(p, "f.txt", 0, true); },
       "git apply --cached --reverse hunk 0 of f.txt"},
      {"discard diff", corrupt_index, [](auto& p) { return discard_hunk(p, "f.txt", 0); },
       "diff index..workdir for discard"},
      {"stage apply", lock_index, [](auto& p) { return stage_hunk(p, "f.txt", 0, false); },
       "git apply --cached hunk 0 of f.txt"},
      {"unstage apply", lock_index, [](auto& p) { return stage_hunk(p, "f.txt", 0, true); },
       "git apply --cached --reverse hunk 0 of f.txt"},
      {"discard apply, index locked", lock_index,
       [](auto& p) { return discard_hunk(p, "f.txt", 0); }, "git discard hunk 0 of f.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThreeHunks f;
    f.repo.git({"add", "f.txt"});
    f.repo.write("f.txt", numbered({3, 10, 15, 20, 27}));
    c.setup(f.repo);
    const auto before = capture_state(f.repo);
    auto result = c.run(f.repo.str());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().outermost(), c.text) << result.error().full();
    // Each of these failures carries the underlying error as a cause beneath the outer step text.
    EXPECT_NE(result.error().cause(), nullptr);
    EXPECT_EQ(capture_state(f.repo), before);
  }
}

TEST(HunkOperations, NoRepositoryAtPath) {
  TempDir dir;
  // The directory has no repository, so all three calls must fail with the same lookup message.
  for (auto result : {stage_hunk(dir.str(), "f", 0, false), stage_hunk(dir.str(), "f", 0, true),
                      discard_hunk(dir.str(), "f", 0)}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().outermost(), "no git repository at or above " + dir.str());
  }
}

}  // namespace
}  // namespace git_client
