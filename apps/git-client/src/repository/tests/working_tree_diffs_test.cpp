#include <gtest/gtest.h>

#include "repository/load_snapshot.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::TempRepo;

TEST(WorkingTreeDiffs, MissingFinalNewlineKeepsNotice) {
  TempRepo repo;
  repo.commit_file("f.txt", "a\nb\n", "one");
  repo.write("f.txt", "a\nb\nc");
  auto s = load_snapshot(repo.str());
  ASSERT_TRUE(s);
  const DiffModel* model = s->find_diff({"f.txt", false});
  ASSERT_NE(model, nullptr);
  ASSERT_FALSE(model->lines.empty());
  EXPECT_EQ(model->lines.back().text, "\\ No newline at end of file");
  EXPECT_EQ(model->lines.back().kind, DiffLineKind::Context);
  ASSERT_EQ(s->unstaged.size(), 1u);
  EXPECT_EQ(s->unstaged[0].additions, 1u);
  EXPECT_EQ(s->unstaged[0].deletions, 0u);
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
      case DiffLineKind::Added: ours += "+" + l.text + "\n"; break;
      case DiffLineKind::Removed: ours += "-" + l.text + "\n"; break;
      case DiffLineKind::Context: ours += " " + l.text + "\n"; break;
      case DiffLineKind::HunkHeader: ours += l.text + "\n"; break;
      case DiffLineKind::Meta: break;
    }
  }
  std::string git_patch = repo.git({"diff", "-U3", "--no-color", "code.py"});
  git_patch = git_patch.substr(git_patch.find("@@"));
  EXPECT_EQ(ours, git_patch);
}

}  // namespace
}  // namespace git_client
