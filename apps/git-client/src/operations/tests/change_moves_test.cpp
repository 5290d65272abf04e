/*
 * Tests stage_change, unstage_change and discard_change on renames and on names that are not
 * UTF-8, using changes taken from load_snapshot as the window would use them. Each move takes the
 * path and an optional old path as raw bytes, from path_bytes and old_path_bytes, so both sides of
 * a rename move together. It also checks stage_hunk by HunkIdentity, that bad paths are refused
 * with no effect, and that the snapshot's list sizes match what stage_all and commit record.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "operations/change_moves.hpp"
#include "operations/commit.hpp"
#include "operations/hunk_operations.hpp"
#include "operations/index_operations.hpp"
#include "operations/tests/repo_state.hpp"
#include "repository/snapshot.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::capture_tree_and_index;
using testing::TempRepo;
namespace fs = std::filesystem;

// Three lines, so appending one more keeps the pair similar enough to be listed as a rename.
const std::string kBody = "a body long enough for rename detection\nline two\nline three\n";

// The listed change of `path` in a fresh snapshot, as the window would act on it.
ChangedFile listed(const TempRepo& repo, ChangeArea area, const std::string& path) {
  // Throws rather than asserting, since gtest's ASSERT macros only work in functions returning
  // void.
  const auto snapshot = load_snapshot(repo.str());
  if (!snapshot) throw std::runtime_error("no snapshot");
  const ChangedFile* file = snapshot->find_change(area, path);
  if (file == nullptr) throw std::runtime_error("not listed: " + path);
  return *file;
}

TEST(ChangeMoves, UnstagingAStagedRenameRestoresBothIndexEntries) {
  TempRepo repo;
  repo.commit_file("old.txt", kBody, "base");
  // Index entries with modes and blob ids at the base commit, so unstaging can be checked to
  // restore them exactly.
  const std::string head_index = repo.git({"ls-files", "-s"});
  repo.git({"mv", "old.txt", "new.txt"});
  // new.txt is also edited, so the staged change is a rename with changes.
  repo.write("new.txt", kBody + "more\n");
  repo.git({"add", "new.txt"});
  const ChangedFile file = listed(repo, ChangeArea::Staged, "new.txt");
  ASSERT_EQ(file.old_path, "old.txt");

  // Given both names, unstaging takes back the addition of new.txt and the removal of old.txt
  // together.
  ASSERT_TRUE(unstage_change(repo.str(), file.path_bytes(), file.old_path_bytes()));
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-status"}), "");
  EXPECT_EQ(repo.git({"ls-files", "-s"}), head_index);
  EXPECT_EQ(repo.read("new.txt"), kBody + "more\n");
  // Unstaging touches only the index: the working tree keeps new.txt and does not get old.txt
  // back.
  EXPECT_FALSE(fs::exists(repo.path() / "old.txt"));
}

TEST(ChangeMoves, StagingAWorkingTreeRenameRecordsBothNames) {
  TempRepo repo;
  repo.commit_file("old.txt", kBody, "base");
  // The rename happens on disk only; nothing is staged.
  fs::rename(repo.path() / "old.txt", repo.path() / "new.txt");
  const ChangedFile file = listed(repo, ChangeArea::Unstaged, "new.txt");
  ASSERT_EQ(file.old_path, "old.txt");
  ASSERT_EQ(file.kind, ChangeKind::Renamed);

  ASSERT_TRUE(stage_change(repo.str(), file.path_bytes(), file.old_path_bytes()));
  // R100 shows old.txt removed and new.txt added with identical content.
  EXPECT_EQ(repo.git({"diff", "--cached", "-M", "--name-status"}), "R100\told.txt\tnew.txt\n");
  // Porcelain v2 marks a rename or copy entry with record type 2.
  EXPECT_EQ(repo.git({"status", "--porcelain=v2", "-uall"}).substr(0, 2), "2 ");
  EXPECT_EQ(repo.git({"diff", "--name-only"}), "");
}

TEST(ChangeMoves, DiscardingAWorkingTreeRenameBringsTheOldNameBack) {
  TempRepo repo;
  repo.commit_file("old.txt", kBody, "base");
  repo.commit_file("other.txt", "other\n", "other");
  fs::rename(repo.path() / "old.txt", repo.path() / "new.txt");
  repo.write("new.txt", kBody + "edited\n");
  repo.write("other.txt", "kept\n");
  const ChangedFile file = listed(repo, ChangeArea::Unstaged, "new.txt");
  ASSERT_EQ(file.old_path, "old.txt");

  // new.txt goes and old.txt comes back from the index, while the unrelated edit to other.txt
  // stays.
  ASSERT_TRUE(discard_change(repo.str(), file.path_bytes(), file.old_path_bytes()));
  EXPECT_EQ(repo.read("old.txt"), kBody);
  EXPECT_FALSE(fs::exists(repo.path() / "new.txt"));
  EXPECT_EQ(repo.git({"status", "--porcelain"}), " M other.txt\n");
}

TEST(ChangeMoves, ARefusedMoveChangesNothing) {
  TempRepo repo;
  repo.commit_file("old.txt", kBody, "base");
  fs::rename(repo.path() / "old.txt", repo.path() / "new.txt");
  const auto before = capture_tree_and_index(repo);
  // Each call has a bad path: one climbing out of the repository, an absolute old path, and a name
  // with an embedded NUL.
  for (const auto& run : std::vector<std::function<Status()>>{
           [&] { return stage_change(repo.str(), "../new.txt", std::string("old.txt")); },
           [&] { return discard_change(repo.str(), "new.txt", std::string("/old.txt")); },
           [&] { return unstage_change(repo.str(), std::string("new\0", 4), std::nullopt); },
       }) {
    EXPECT_FALSE(run());
    EXPECT_EQ(capture_tree_and_index(repo), before);
  }
}

// A name that is not UTF-8 is listed, and every move acts on its own bytes.
TEST(ChangeMoves, NamesThatAreNotUtf8MoveByTheirBytes) {
  // raw is the name on disk; shown is how the snapshot lists it, which the neighbour's name also
  // shows as, so only the bytes tell the two files apart.
  const std::string raw = "caf\xe9.txt";
  const std::string shown = "caf\xEF\xBF\xBD.txt";
  TempRepo repo;
  repo.commit_file(raw, "1\n2\n3\n", "base");
  repo.commit_file("caf\xe8.txt", "other\n", "a neighbour whose name shows the same");
  repo.write(raw, "1\nTWO\n3\n");

  ChangedFile file = listed(repo, ChangeArea::Unstaged, shown);
  EXPECT_EQ(file.path_bytes(), raw);
  ASSERT_TRUE(stage_change(repo.str(), file.path_bytes(), file.old_path_bytes()));
  // Only the raw name is staged, not the neighbour.
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only", "-z"}), raw + '\0');

  file = listed(repo, ChangeArea::Staged, shown);
  ASSERT_TRUE(unstage_change(repo.str(), file.path_bytes(), file.old_path_bytes()));
  EXPECT_EQ(repo.git({"diff", "--cached"}), "");

  // A hunk, by the identity the window draws.
  const auto snapshot = load_snapshot(repo.str());
  ASSERT_TRUE(snapshot);
  const DiffModel* model = snapshot->find_diff({shown, false});
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->hunks.size(), 1u);
  // A hunk is picked by its first line's text and its digest, the values the window has on screen.
  const HunkIdentity seen{model->lines[model->hunks[0].line_start].text, model->hunks[0].digest};
  ASSERT_TRUE(stage_hunk(repo.str(), raw, seen, false));
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only", "-z"}), raw + '\0');
  // Called with an index and the flag set, the hunk staged just above comes back out, so the
  // change is unstaged again before the discard below.
  ASSERT_TRUE(stage_hunk(repo.str(), raw, 0, true));

  file = listed(repo, ChangeArea::Unstaged, shown);
  ASSERT_TRUE(discard_change(repo.str(), file.path_bytes(), file.old_path_bytes()));
  EXPECT_EQ(repo.read(raw), "1\n2\n3\n");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
  // The neighbour with the look-alike name is untouched.
  EXPECT_EQ(repo.read("caf\xe8.txt"), "other\n");
}

// The lists count what Stage all stages and Commit records.
TEST(ChangeMoves, CountsMatchWhatStageAllAndCommitDo) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "base");
  repo.write("a.txt", "A\n");
  // The edited a.txt plus four untracked files, one with a byte that is not UTF-8, make five
  // changes.
  for (const char* name : {"b.txt", "c.txt", "d.txt", "bad-\xff.txt"}) repo.write(name, "x\n");
  auto before = load_snapshot(repo.str());
  ASSERT_TRUE(before);
  EXPECT_EQ(before->unstaged.size() + before->untracked.size(), 5u);

  ASSERT_TRUE(stage_all(repo.str()));
  auto staged = load_snapshot(repo.str());
  ASSERT_TRUE(staged);
  EXPECT_EQ(staged->staged.size(), 5u);
  EXPECT_TRUE(staged->unstaged.empty() && staged->untracked.empty());

  ASSERT_TRUE(commit(repo.str(), "five"));
  const std::string names = repo.git({"show", "--name-only", "-z", "--format=", "HEAD"});
  // With -z each name ends in a NUL, so counting NULs counts the files in the commit.
  EXPECT_EQ(std::count(names.begin(), names.end(), '\0'), 5);
}

}  // namespace
}  // namespace git_client
