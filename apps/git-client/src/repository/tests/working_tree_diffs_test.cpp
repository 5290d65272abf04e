/*
 * Tests that load_snapshot's working-tree and staged diffs follow git's patch form: the
 * no-final-newline notice, hunk lines that match git diff -U3, and files past kLargestDiffedFile
 * listed with only their size. Each test builds a TempRepo, changes it and reads DiffModels back
 * through find_diff.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "repository/load_snapshot.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::TempRepo;

TEST(WorkingTreeDiffs, MissingFinalNewlineKeepsNotice) {
  TempRepo repo;
  repo.commit_file("f.txt", "a\nb\n", "one");
  // Adds c without a newline: one addition and no deletions, since the old b line still ends with
  // one.
  repo.write("f.txt", "a\nb\nc");
  auto s = load_snapshot(repo.str());
  ASSERT_TRUE(s);
  const DiffModel* model = s->find_diff({"f.txt", false});
  ASSERT_NE(model, nullptr);
  ASSERT_FALSE(model->lines.empty());
  // The notice stays as the last line and counts as context, not as an addition.
  EXPECT_EQ(model->lines.back().text, "\\ No newline at end of file");
  EXPECT_EQ(model->lines.back().kind, DiffLineKind::Context);
  ASSERT_EQ(s->unstaged.size(), 1u);
  EXPECT_EQ(s->unstaged[0].additions, 1u);
  EXPECT_EQ(s->unstaged[0].deletions, 0u);
  // rfind from position 0 checks that the first line starts with the git header.
  EXPECT_EQ(model->lines.front().text.rfind("diff --git a/f.txt b/f.txt", 0), 0u);
}

TEST(WorkingTreeDiffs, PatchTextMatchesGitForSeveralHunks) {
  TempRepo repo;
  std::string body;
  for (int i = 0; i < 40; ++i) body += "line " + std::to_string(i) + "\n";
  repo.commit_file("code.py", body, "one");
  std::string changed = body;
  changed.replace(changed.find("line 2\n"), 7, "line two\n");
  changed.replace(changed.find("line 30\n"), 8, "");
  repo.write("code.py", changed);
  auto s = load_snapshot(repo.str());
  ASSERT_TRUE(s);
  const DiffModel* model = s->find_diff({"code.py", false});
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->language, "python");
  EXPECT_EQ(model->hunks.size(), 2u);
  // Rebuild the '+', '-', ' ' and '@@' lines and compare with git's own patch.
  std::string ours;
  for (const auto& l : model->lines) {
    switch (l.kind) {
      case DiffLineKind::Added:
        ours += "+" + l.text + "\n";
        break;
      case DiffLineKind::Removed:
        ours += "-" + l.text + "\n";
        break;
      case DiffLineKind::Context:
        ours += " " + l.text + "\n";
        break;
      case DiffLineKind::HunkHeader:
        ours += l.text + "\n";
        break;
      // Meta lines are skipped because only the text from git's first @@ on is compared.
      case DiffLineKind::Meta:
        break;
    }
  }
  std::string git_patch = repo.git({"diff", "-U3", "--no-color", "code.py"});
  // Cuts git's output at its first hunk header to drop the header lines.
  git_patch = git_patch.substr(git_patch.find("@@"));
  EXPECT_EQ(ours, git_patch);
}

// A file past the size limit is listed, but its content is never read to show a diff: the model
// says how large it is. The working-tree file is a sparse gigabyte; reading it whole would cost
// that much memory.
TEST(WorkingTreeDiffs, FilesPastTheLimitAreNotRead) {
  TempRepo repo;
  repo.commit_file("big.dat", "small\n", "one");
  repo.commit_file("grown.txt", "small\n", "two");
  { std::ofstream(repo.path() / "big.dat", std::ios::binary | std::ios::trunc) << "start\n"; }
  // Extends the file to 1 << 30 bytes, the size expected below.
  std::filesystem::resize_file(repo.path() / "big.dat", std::uint64_t{1} << 30);
  // One byte past the limit and then staged, so the staged side is checked too.
  const std::string grown(kLargestDiffedFile + 1, 'x');
  repo.write("grown.txt", grown);
  repo.git({"add", "grown.txt"});

  auto s = load_snapshot(repo.str());
  ASSERT_TRUE(s);
  const struct {
    DiffKey key;
    std::uint64_t size;
  } cases[] = {{{"big.dat", false}, std::uint64_t{1} << 30}, {{"grown.txt", true}, grown.size()}};
  for (const auto& c : cases) {
    const DiffModel* model = s->find_diff(c.key);
    ASSERT_NE(model, nullptr) << c.key.path;
    EXPECT_EQ(model->too_large_bytes, c.size) << c.key.path;
    EXPECT_TRUE(model->lines.empty()) << c.key.path;
    // A file left unread is not marked binary; only its size is reported.
    EXPECT_FALSE(model->is_binary) << c.key.path;
  }
  // grown.txt is staged in full and big.dat is changed only on disk, so each appears in one list.
  ASSERT_EQ(s->unstaged.size(), 1u);
  EXPECT_EQ(s->unstaged[0].path, "big.dat");
  ASSERT_EQ(s->staged.size(), 1u);
  EXPECT_EQ(s->staged[0].path, "grown.txt");
}

}  // namespace
}  // namespace git_client
