/*
 * Tests load_snapshot end to end on real repositories built in temporary directories with the git
 * command line. Most tests set up a state with git, load the snapshot and compare its change
 * lists, counts, branches, tags, stashes and history window with what git reports for the same
 * repository, often through oracle_entries and entries, which turn both sides into comparable sets
 * of strings. Other tests damage or reconfigure a repository and check that the load either names
 * each problem beside the data it could still read, or fails with a sentence that says why and
 * what to do.
 */
#include <gtest/gtest.h>

#include <fmt/core.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "common/repository_index.hpp"
#include "common/text.hpp"
#include "repository/load_snapshot.hpp"
#include "repository/snapshot.hpp"
#include "repository/working_tree_diffs.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::TempDir;
using testing::TempRepo;

// Drops trailing newlines and carriage returns, so line-terminated git output such as a rev-parse
// id or rev-list counts compares equal to a bare value.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// getline splits on newlines, so a final newline adds no empty element and empty text gives an
// empty vector; line_count relies on this.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A failed load is recorded as a test failure, not an abort: the default snapshot lets the later
// expectations report what is missing instead of throwing from value().
RepoSnapshot load(const TempRepo& repo) {
  auto s = load_snapshot(repo.str());
  EXPECT_TRUE(s.has_value());
  return s.value_or(RepoSnapshot{});
}

// Turns the three lists into one set of "list badge area path" strings, so the list a file sits in
// and the area it carries are compared separately: a conflict kept in the staged list with the
// unstaged area becomes "staged ! unstaged f.txt", as oracle_entries writes it.
std::set<std::string> entries(const RepoSnapshot& s) {
  std::set<std::string> out;
  auto add = [&](const std::vector<ChangedFile>& list, const char* list_name) {
    for (const auto& f : list) {
      out.insert(std::string(list_name) + " " + change_kind_badge(f.kind) + " " +
                 change_area_name(f.area) + " " + f.path);
    }
  };
  add(s.staged, "staged");
  add(s.unstaged, "unstaged");
  add(s.untracked, "untracked");
  return out;
}

// The text after the first `n` space-separated fields of a record (a path may hold spaces).
std::string after_fields(const std::string& record, int n) {
  size_t at = 0;
  // Each step moves just past the next space: for "1 M. N... 100644 100644 100644 h1 h2 a b.txt"
  // with n = 8 the result is "a b.txt", keeping the space inside the path.
  for (int i = 0; i < n && at != std::string::npos; ++i) at = record.find(' ', at) + 1;
  return record.substr(at);
}

// The change lists that `git status --porcelain=v2 -z` implies under this program's rules:
// conflicts listed once among the staged entries, type changes not listed, renames under the
// new name, names shown with U+FFFD for bytes that are not UTF-8.
std::set<std::string> oracle_entries(const TempRepo& repo) {
  std::set<std::string> out;
  // -z ends each record with NUL and leaves names unquoted, so bytes that are not UTF-8 reach
  // utf8_lossy as they are; -uall lists every untracked file rather than only its directory.
  const std::string text = repo.git({"status", "--porcelain=v2", "-z", "-uall"});
  std::vector<std::string> records;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\0', at);
    records.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  for (size_t r = 0; r < records.size(); ++r) {
    const std::string& line = records[r];
    const char type = line[0];
    if (type == '?') {
      // The record is "? path"; two characters drop the type and its space.
      out.insert("untracked ? untracked " + utf8_lossy(line.substr(2)));
      continue;
    }
    if (type == 'u') {
      // An unmerged record has ten fields before the path (type, XY, submodule state, four modes,
      // three object names); it yields one entry in the staged list with the unstaged area and the
      // conflict badge.
      out.insert("staged ! unstaged " + utf8_lossy(after_fields(line, 10)));
      continue;
    }
    if (type != '1' && type != '2') continue;
    // Ordinary records have eight fields before the path; rename or copy records add a score
    // field, giving nine.
    const std::string path = utf8_lossy(after_fields(line, type == '1' ? 8 : 9));
    if (type == '2') ++r;  // the original name follows as a record of its own
    // X is the index side of the status and Y the work-tree side, so "MM" lands in both lists and
    // ".M" in the unstaged list only.
    const char x = line[2], y = line[3];
    // Any other index letter, such as T for a type change, gives an empty badge and no entry.
    const std::string x_badge = x == 'A'   ? "A"
                                : x == 'M' ? "M"
                                : x == 'D' ? "D"
                                : x == 'R' ? "R"
                                           : "";
    if (!x_badge.empty()) out.insert("staged " + x_badge + " staged " + path);
    // On the work-tree side only modifications and deletions are listed; untracked files come
    // through '?' records instead.
    const std::string y_badge = y == 'M' ? "M" : y == 'D' ? "D" : "";
    if (!y_badge.empty()) out.insert("unstaged " + y_badge + " unstaged " + path);
  }
  return out;
}

TEST(Snapshot, NoRepositoryGivesTheReason) {
  TempDir dir;
  // Both an existing empty directory and a path that does not exist must fail, each naming the
  // path exactly as it was given.
  for (const std::string& path : {dir.str(), dir.str() + "/does/not/exist"}) {
    auto loaded = load_snapshot(path);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().outermost(), "no git repository at or above " + path);
  }
}

TEST(Snapshot, FreshRepositoryWithStagedFiles) {
  TempRepo repo;
  repo.write("a.rs", "fn main() {}\nlet x = 1;\n");
  repo.git({"add", "a.rs"});
  auto s = load(repo);
  // The header names the branch the first commit will make.
  EXPECT_EQ(s.head, "main");
  EXPECT_TRUE(s.head_unborn);
  EXPECT_TRUE(s.commits.empty());
  EXPECT_TRUE(s.branches.empty());
  EXPECT_TRUE(s.tags.empty());
  // With no commits yet the graph still reports one column.
  EXPECT_EQ(s.graph_width, 1u);
  ASSERT_EQ(s.staged.size(), 1u);
  EXPECT_EQ(s.staged[0].kind, ChangeKind::Added);
  // Two lines in the new file count as two additions.
  EXPECT_EQ(s.staged[0].additions, 2u);
  // A DiffKey pairs the path with a flag that is true for the staged side and false for the work
  // tree, as every lookup in these tests uses it.
  const DiffModel* model = s.find_diff({"a.rs", true});
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(model->is_new);
  EXPECT_EQ(model->language, "rust");
  // A new file's diff has no removed or context lines, only metadata, hunk headers and added
  // lines.
  for (const auto& line : model->lines) {
    EXPECT_TRUE(line.kind == DiffLineKind::Added || line.kind == DiffLineKind::Meta ||
                line.kind == DiffLineKind::HunkHeader);
  }
  EXPECT_EQ(s.user_name, "Test User");
  EXPECT_EQ(s.user_email, "test@example.com");
}

TEST(Snapshot, NameAndWorkdirFromSubdirectoryStart) {
  TempRepo repo;
  repo.commit_file("sub/dir/f.txt", "x\n", "first");
  // Loading from two levels inside the work tree still finds the repository; name and workdir come
  // from its top level, not from the starting path.
  auto s = load_snapshot((repo.path() / "sub" / "dir").string());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name, repo.path().filename().string());
  // workdir keeps a trailing slash.
  EXPECT_EQ(s->workdir, repo.str() + "/");
  EXPECT_EQ(s->head, "main");
}

TEST(Snapshot, ChangeListsMatchGitStatus) {
  TempRepo repo;
  // Five committed files, then one change of each kind: mod.txt staged and changed again, del.txt
  // deleted only on disk, staged-del.txt removed from the index, a rename by git mv, a staged new
  // file, a nested untracked file and a line added to keep.txt.
  repo.write("keep.txt", "1\n2\n3\n");
  repo.write("mod.txt", "a\nb\nc\n");
  repo.write("del.txt", "gone\n");
  repo.write("staged-del.txt", "gone too\n");
  repo.write("old-name.txt", "a long enough body for rename detection\nline two\nline three\n");
  repo.git({"add", "-A"});
  repo.git({"commit", "-qm", "base"});

  repo.write("mod.txt", "a\nB\nc\n");
  repo.git({"add", "mod.txt"});
  repo.write("mod.txt", "a\nB\nC\n");  // staged and modified again
  repo.remove("del.txt");
  repo.git({"rm", "-q", "staged-del.txt"});
  repo.git({"mv", "old-name.txt", "new-name.txt"});
  repo.write("added.txt", "new\n");
  repo.git({"add", "added.txt"});
  repo.write("untracked/deep/u.txt", "u\n");
  repo.write("keep.txt", "1\n2\n3\n4\n");

  auto s = load(repo);
  // Set comparison: every entry must appear in git's status and nothing git reports may be
  // missing, in any order.
  EXPECT_EQ(entries(s), oracle_entries(repo));

  // Counts against git's own numstat, per side.
  auto check_numstat = [&](const std::vector<std::string>& args,
                           const std::vector<ChangedFile>& list) {
    // Each numstat line is "additions<TAB>deletions<TAB>path"; >> splits on any whitespace, which
    // works here because no path in this test holds a space.
    for (const auto& line : lines_of(repo.git(args))) {
      std::istringstream f(line);
      std::string add, del, path;
      f >> add >> del >> path;
      auto it = std::find_if(list.begin(), list.end(),
                             [&](const ChangedFile& c) { return c.path == path; });
      if (it == list.end()) continue;  // renames: git names them "old => new"
      EXPECT_EQ(std::to_string(it->additions), add) << path;
      EXPECT_EQ(std::to_string(it->deletions), del) << path;
    }
  };
  check_numstat({"diff", "--numstat"}, s.unstaged);
  check_numstat({"diff", "--cached", "--numstat"}, s.staged);

  // One path may be listed twice, once per area, and each side has its own diff under its own key.
  const ChangedFile* both_staged = s.find_change(ChangeArea::Staged, "mod.txt");
  const ChangedFile* both_unstaged = s.find_change(ChangeArea::Unstaged, "mod.txt");
  ASSERT_TRUE(both_staged && both_unstaged);
  EXPECT_NE(s.find_diff({"mod.txt", true}), nullptr);
  EXPECT_NE(s.find_diff({"mod.txt", false}), nullptr);
  const ChangedFile* untracked = s.find_change(ChangeArea::Untracked, "untracked/deep/u.txt");
  ASSERT_NE(untracked, nullptr);
  // The single line of the untracked file counts as one addition.
  EXPECT_EQ(untracked->additions, 1u);
  const DiffModel* content = s.find_diff({"untracked/deep/u.txt", false});
  ASSERT_NE(content, nullptr);
  EXPECT_TRUE(content->is_new);
  // A file removed from the index has a staged diff marked as a deletion.
  const DiffModel* deleted = s.find_diff({"staged-del.txt", true});
  ASSERT_NE(deleted, nullptr);
  EXPECT_TRUE(deleted->is_deleted);
}

std::string twenty_lines(int changed) {
  std::string text;
  for (int i = 1; i <= 20; ++i) {
    text += "line " + std::to_string(i) + (i == changed ? " changed" : "") + "\n";
  }
  return text;
}

// A rename is listed under its new name, with the old one beside it, and shows one diff: the
// similarity and the content change.
TEST(Snapshot, RenamesListedUnderTheNewNameWithOneRenameDiff) {
  TempRepo repo;
  repo.commit_file("old.txt", twenty_lines(0), "base");
  repo.commit_file("wt.txt", "working tree\n" + twenty_lines(0), "second");
  repo.git({"mv", "old.txt", "new.txt"});
  repo.write("new.txt", twenty_lines(10));
  repo.git({"add", "new.txt"});
  // Renamed on disk without git, so the index still holds wt.txt and not moved.txt, yet the
  // snapshot must list one unstaged rename.
  std::filesystem::rename(repo.path() / "wt.txt", repo.path() / "moved.txt");

  auto s = load(repo);
  ASSERT_EQ(s.staged.size(), 1u);
  EXPECT_EQ(s.staged[0].path, "new.txt");
  EXPECT_EQ(s.staged[0].old_path, "old.txt");
  EXPECT_EQ(s.staged[0].kind, ChangeKind::Renamed);
  EXPECT_EQ(s.staged[0].additions, 1u);
  EXPECT_EQ(s.staged[0].deletions, 1u);
  const DiffModel* staged = s.find_diff({"new.txt", true});
  ASSERT_NE(staged, nullptr);
  EXPECT_EQ(staged->old_path, "old.txt");
  std::vector<std::string> meta, changed;
  for (const auto& line : staged->lines) {
    if (line.kind == DiffLineKind::Meta) meta.push_back(line.text);
    if (line.kind == DiffLineKind::Added || line.kind == DiffLineKind::Removed) {
      changed.push_back(line.text);
    }
  }
  EXPECT_NE(std::find_if(meta.begin(), meta.end(),
                         [](const std::string& m) { return m.starts_with("similarity index "); }),
            meta.end());
  EXPECT_NE(std::find(meta.begin(), meta.end(), "rename from old.txt"), meta.end());
  EXPECT_NE(std::find(meta.begin(), meta.end(), "rename to new.txt"), meta.end());
  // The old line comes first, as its removal, then the new one.
  EXPECT_EQ(changed, (std::vector<std::string>{"line 10", "line 10 changed"}));
  EXPECT_EQ(s.find_diff({"old.txt", true}), nullptr);

  ASSERT_EQ(s.unstaged.size(), 1u);
  EXPECT_EQ(s.unstaged[0].path, "moved.txt");
  EXPECT_EQ(s.unstaged[0].old_path, "wt.txt");
  EXPECT_EQ(s.unstaged[0].kind, ChangeKind::Renamed);
  // moved.txt appears only as the new side of the rename, not again as untracked.
  EXPECT_TRUE(s.untracked.empty());
  const DiffModel* moved = s.find_diff({"moved.txt", false});
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->old_path, "wt.txt");
  // The move leaves the content unchanged, so the diff has no hunks but still carries the old
  // name.
  EXPECT_TRUE(moved->hunks.empty());
  EXPECT_EQ(s.find_diff({"wt.txt", false}), nullptr);
}

TEST(Snapshot, ConflictListedOnceAmongStaged) {
  TempRepo repo;
  repo.commit_file("f.txt", "base\n", "base");
  // Both branches change the one line of f.txt from the common base, so the merge below stops with
  // a conflict and a nonzero exit.
  repo.git({"checkout", "-qb", "other"});
  repo.commit_file("f.txt", "other\n", "other");
  repo.git({"checkout", "-q", "main"});
  repo.commit_file("f.txt", "main\n", "main");
  EXPECT_NE(testing::git_result(repo.path(), {"merge", "other"}).exit_status, 0);
  auto s = load(repo);
  ASSERT_EQ(s.staged.size(), 1u);
  EXPECT_EQ(s.staged[0].kind, ChangeKind::Conflicted);
  // The conflict sits in the staged list yet carries the unstaged area, and the unstaged list
  // stays empty.
  EXPECT_EQ(s.staged[0].area, ChangeArea::Unstaged);
  EXPECT_TRUE(s.unstaged.empty());
  EXPECT_EQ(entries(s), oracle_entries(repo));
}

size_t line_count(const std::string& text) {
  return lines_of(text).size();
}

// The Commit button's count against what git records for the same index.
TEST(Snapshot, FilesToCommitAreTheFilesACommitRecords) {
  TempRepo repo;
  repo.write("mod.txt", "a\nb\n");
  repo.write("gone.txt", "x\n");
  repo.write("old-name.txt", "a long enough body for rename detection\nline two\nline three\n");
  repo.write("link", "target\n");
  repo.git({"add", "-A"});
  repo.git({"commit", "-qm", "base"});
  repo.write("mod.txt", "a\nB\n");
  repo.git({"add", "mod.txt"});
  repo.write("mod.txt", "a\nB\nc\n");  // changed again after staging
  repo.git({"rm", "-q", "gone.txt"});
  repo.git({"mv", "old-name.txt", "new-name.txt"});
  repo.remove("link");
  // Replacing the file with a symlink and staging it is a type change, which git diff --cached
  // --name-only still names.
  std::filesystem::create_symlink("mod.txt", repo.path() / "link");
  repo.git({"add", "link"});
  repo.write("added.txt", "new\n");
  repo.git({"add", "added.txt"});
  repo.write("untracked.txt", "u\n");

  auto s = load(repo);
  // A file changed again after staging is listed in both lists.
  EXPECT_NE(s.find_change(ChangeArea::Staged, "mod.txt"), nullptr);
  EXPECT_NE(s.find_change(ChangeArea::Unstaged, "mod.txt"), nullptr);
  // -M makes git name a rename once, under its new name, which is how files_to_commit must count
  // it.
  EXPECT_EQ(s.files_to_commit(), line_count(repo.git({"diff", "--cached", "-M", "--name-only"})));
  // s is not reloaded: its count from before the commit is checked against what the commit
  // actually recorded.
  repo.git({"commit", "-qm", "recorded"});
  EXPECT_EQ(
      s.files_to_commit(),
      line_count(repo.git({"diff-tree", "-r", "-M", "--name-only", "--no-commit-id", "HEAD"})));
  // Five: mod.txt, gone.txt, new-name.txt, link and added.txt; the untracked file and mod.txt's
  // unstaged change are not committed.
  EXPECT_EQ(s.files_to_commit(), 5u);
}

TEST(Snapshot, NothingToCommitWhileAConflictIsUnresolved) {
  TempRepo repo;
  repo.commit_file("f.txt", "base\n", "base");
  repo.git({"checkout", "-qb", "other"});
  repo.commit_file("f.txt", "other\n", "other");
  repo.commit_file("g.txt", "clean\n", "clean");
  repo.git({"checkout", "-q", "main"});
  repo.commit_file("f.txt", "main\n", "main");
  EXPECT_NE(testing::git_result(repo.path(), {"merge", "other"}).exit_status, 0);
  auto s = load(repo);
  // Two staged entries, the conflicted f.txt and g.txt that the merge brought in cleanly; the one
  // unresolved conflict makes the count zero, matching git's refusal to commit below.
  EXPECT_EQ(s.staged.size(), 2u);
  EXPECT_EQ(s.files_to_commit(), 0u);
  EXPECT_NE(testing::git_result(repo.path(), {"commit", "-qm", "merged"}).exit_status, 0);
}

// Untracked files show their content as added lines, as `git diff --no-index` counts them.
TEST(Snapshot, UntrackedFilesShowTheirContent) {
  TempRepo repo;
  repo.commit_file("base.txt", "b\n", "base");
  repo.write("notes.txt", "one\ntwo\n");
  repo.write("deep/dir/last.txt", "no newline at the end");
  repo.write("empty.txt", "");
  repo.write("blob.bin", std::string("\0\1\2binary", 9));
  // One byte over the bound, so the content is not read as lines.
  repo.write("big.txt", std::string(UNTRACKED_CONTENT_MAX_BYTES + 1, 'x'));
  auto s = load(repo);
  for (const char* path : {"notes.txt", "deep/dir/last.txt"}) {
    SCOPED_TRACE(path);
    const ChangedFile* file = s.find_change(ChangeArea::Untracked, path);
    const DiffModel* model = s.find_diff({path, false});
    ASSERT_TRUE(file && model);
    EXPECT_TRUE(model->is_new);
    const std::string numstat =
        testing::git_result(repo.path(), {"diff", "--no-index", "--numstat", "/dev/null", path})
            .out;
    // git prints "additions<TAB>deletions<TAB>path", and the text up to the second tab holds the
    // two counts; last.txt has no final newline yet counts one added line.
    EXPECT_EQ(std::to_string(file->additions) + "\t" + std::to_string(file->deletions),
              numstat.substr(0, numstat.find('\t', numstat.find('\t') + 1)));
    EXPECT_EQ(model->removed_count(), 0u);
  }
  std::vector<std::string> added;
  for (const DiffLine& line : s.find_diff({"notes.txt", false})->lines) {
    if (line.kind == DiffLineKind::Added) added.push_back(line.text);
  }
  EXPECT_EQ(added, (std::vector<std::string>{"one", "two"}));
  // Binary content, and content past the size bound, is not shown as lines.
  for (const char* path : {"blob.bin", "big.txt"}) {
    const DiffModel* model = s.find_diff({path, false});
    ASSERT_NE(model, nullptr) << path;
    EXPECT_TRUE(model->is_binary) << path;
    EXPECT_EQ(model->added_count(), 0u) << path;
  }
  const DiffModel* empty = s.find_diff({"empty.txt", false});
  // An empty untracked file may have no diff at all, or one with nothing added.
  EXPECT_TRUE(empty == nullptr || empty->added_count() == 0);
}

TEST(Snapshot, UntrackedContentOfTheFirstFilesOnly) {
  TempRepo repo;
  repo.commit_file("base.txt", "b\n", "base");
  // 201 files, f0000.txt to f0200.txt, whose zero-padded names sort in creation order.
  for (int i = 0; i <= 200; ++i) repo.write(fmt::format("f{:04}.txt", i), "line\n");
  auto s = load(repo);
  ASSERT_EQ(s.untracked.size(), 201u);
  // All 201 are listed, but only the first 200 in name order get a diff: f0199.txt is the 200th
  // and has one, f0200.txt the 201st and has none.
  EXPECT_NE(s.find_diff({"f0199.txt", false}), nullptr);
  EXPECT_EQ(s.find_diff({"f0200.txt", false}), nullptr);
}

TEST(Snapshot, DetachedHead) {
  TempRepo repo;
  std::string first = repo.commit_file("f", "1\n", "one");
  repo.commit_file("f", "2\n", "two");
  repo.git({"checkout", "-q", "--detach", first});
  auto s = load(repo);
  // The label takes the first seven characters of the commit id.
  EXPECT_EQ(s.head, "detached @ " + first.substr(0, 7));
  for (const auto& b : s.branches) EXPECT_FALSE(b.is_head);
  ASSERT_FALSE(s.commits.empty());
  // HEAD's label comes first on the commit it points at.
  const CommitInfo* c = s.find_commit(first);
  ASSERT_NE(c, nullptr);
  ASSERT_FALSE(c->refs.empty());
  EXPECT_EQ(c->refs[0], (RefLabel{"HEAD", RefKind::Head}));
}

TEST(Snapshot, BranchesUpstreamsAndAheadBehind) {
  TempRepo origin;
  origin.commit_file("f", "1\n", "one");
  TempDir clone_dir;
  testing::git(clone_dir.path(), {"clone", "-q", origin.str(), "clone"});
  TempRepo repo(clone_dir.path() / "clone");
  repo.git({"config", "user.name", "Clone User"});
  repo.git({"config", "user.email", "clone@example.com"});
  repo.commit_file("g", "local\n", "local 1");
  repo.commit_file("g", "local2\n", "local 2");
  origin.commit_file("h", "remote\n", "remote 1");
  // After the fetch main is two commits ahead of origin/main and one behind, and the window holds
  // four commits: one, local 1, local 2 and remote 1.
  repo.git({"fetch", "-q"});

  auto s = load(repo);
  // rev-list prints "ahead<TAB>behind" for main...origin/main, here "2\t1".
  auto counts = trimmed(repo.git({"rev-list", "--left-right", "--count", "main...origin/main"}));
  const BranchInfo* main = nullptr;
  const BranchInfo* remote_main = nullptr;
  for (const auto& b : s.branches) {
    if (b.name == "main") main = &b;
    if (b.name == "origin/main") remote_main = &b;
  }
  ASSERT_TRUE(main && remote_main);
  EXPECT_EQ(std::to_string(main->ahead) + "\t" + std::to_string(main->behind), counts);
  EXPECT_EQ(main->upstream, "origin/main");
  EXPECT_TRUE(main->is_head);
  EXPECT_FALSE(main->is_remote);
  EXPECT_TRUE(remote_main->is_remote);
  EXPECT_FALSE(remote_main->is_head);
  // Remote-tracking branches have no upstream of their own.
  EXPECT_FALSE(remote_main->upstream);
  EXPECT_EQ(main->target, trimmed(repo.git({"rev-parse", "--short=7", "main"})));
  ASSERT_EQ(s.remotes.size(), 1u);
  EXPECT_EQ(s.remotes[0].name, "origin");
  EXPECT_EQ(s.remotes[0].url, origin.str());
  // The window holds the fetched remote commit too, and every commit precedes its parents.
  EXPECT_EQ(s.commits.size(), 4u);
}

// Every way a local branch can name its upstream, against what git itself resolves.
TEST(Snapshot, UpstreamsAsGitResolvesThem) {
  TempRepo origin;
  origin.commit_file("f", "1\n", "one");
  TempDir clone_dir;
  testing::git(clone_dir.path(), {"clone", "-q", origin.str(), "clone"});
  TempRepo repo(clone_dir.path() / "clone");
  repo.git({"config", "user.name", "Clone User"});
  repo.git({"config", "user.email", "clone@example.com"});
  repo.commit_file("g", "local\n", "local");
  struct Case {
    const char* branch;
    std::vector<std::vector<std::string>> setup;  // git commands
    std::optional<std::string> upstream;
  };
  // tracks-local takes a local branch as its upstream; the last four cases configure a remote with
  // a merge ref that is missing at the remote, absent or empty, or configure nothing, and each
  // must give no upstream.
  const std::vector<Case> cases = {
      {"tracks-local", {{"branch", "--track", "tracks-local", "main"}}, "main"},
      {"tracks-remote", {{"branch", "--track", "tracks-remote", "origin/main"}}, "origin/main"},
      {"gone-upstream",
       {{"branch", "gone-upstream"},
        {"config", "branch.gone-upstream.remote", "origin"},
        {"config", "branch.gone-upstream.merge", "refs/heads/gone"}},
       std::nullopt},
      {"remote-only",
       {{"branch", "remote-only"}, {"config", "branch.remote-only.remote", "origin"}},
       std::nullopt},
      {"empty-merge",
       {{"branch", "empty-merge"},
        {"config", "branch.empty-merge.remote", "origin"},
        {"config", "branch.empty-merge.merge", ""}},
       std::nullopt},
      {"plain", {{"branch", "plain"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Every branch is set up before the one load.
    for (const auto& command : c.setup) repo.git(command);
  }
  auto s = load(repo);
  // An upstream that cannot be resolved is not reported as a problem.
  EXPECT_TRUE(s.problems.empty()) << ::testing::PrintToString(s.problems);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.branch);
    auto it =
        std::ranges::find_if(s.branches, [&](const BranchInfo& b) { return b.name == c.branch; });
    ASSERT_NE(it, s.branches.end());
    EXPECT_EQ(it->upstream, c.upstream);
    // Ahead and behind are checked only where an upstream exists, against rev-list over
    // branch...upstream.
    if (c.upstream) {
      const std::string counts = trimmed(repo.git(
          {"rev-list", "--left-right", "--count", std::string(c.branch) + "..." + *c.upstream}));
      EXPECT_EQ(std::to_string(it->ahead) + "\t" + std::to_string(it->behind), counts);
    }
  }
}

TEST(Snapshot, TagsAnnotatedAndLightweight) {
  TempRepo repo;
  std::string id = repo.commit_file("f", "1\n", "one");
  repo.git({"tag", "light"});
  // The message is padded with spaces and blank lines, and must come back as "Release one".
  repo.git({"tag", "-a", "v1.0", "-m", "  Release one  \n\n"});
  auto s = load(repo);
  ASSERT_EQ(s.tags.size(), 2u);
  const TagInfo& light = s.tags[0].name == "light" ? s.tags[0] : s.tags[1];
  const TagInfo& annotated = s.tags[0].name == "light" ? s.tags[1] : s.tags[0];
  EXPECT_EQ(light.target, id.substr(0, 7));
  EXPECT_FALSE(light.message);
  // An annotated tag's target is the id of its tag object, not of the commit, which is why it
  // differs from id.
  EXPECT_EQ(annotated.target, trimmed(repo.git({"rev-parse", "--short=7", "refs/tags/v1.0"})));
  EXPECT_NE(annotated.target, id.substr(0, 7));
  EXPECT_EQ(annotated.message, "Release one");
  // Both tags decorate the commit they name, as `git log --decorate` shows them.
  const CommitInfo* c = s.find_commit(id);
  ASSERT_NE(c, nullptr);
  std::vector<std::string> names;
  for (const auto& r : c->refs) names.push_back(r.name);
  EXPECT_EQ(std::count(names.begin(), names.end(), "light"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "v1.0"), 1);
  // HEAD stays ahead of the tag labels on the commit.
  EXPECT_EQ(names.front(), "HEAD");
  // A tag of a tag still lands on the commit; a tag of a tree decorates nothing.
  repo.git({"tag", "-a", "v1.0-signed-off", "-m", "again", "v1.0"});
  // HEAD^{tree} names the commit's tree, so this tag points at no commit.
  repo.git({"tag", "-a", "tree-tag", "-m", "a tree", "HEAD^{tree}"});
  s = load(repo);
  c = s.find_commit(id);
  ASSERT_NE(c, nullptr);
  names.clear();
  for (const auto& r : c->refs) names.push_back(r.name);
  EXPECT_EQ(std::count(names.begin(), names.end(), "v1.0-signed-off"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "tree-tag"), 0);
}

TEST(Snapshot, StashesWithDerivedBranch) {
  TempRepo repo;
  repo.commit_file("f", "1\n", "one");
  repo.write("f", "2\n");
  repo.git({"stash", "-q"});
  repo.write("f", "3\n");
  // The stash pushed last becomes stash 0, and -m replaces the WIP message, so no branch can be
  // derived from it.
  repo.git({"stash", "push", "-q", "-m", "my own words"});
  auto s = load(repo);
  ASSERT_EQ(s.stashes.size(), 2u);
  EXPECT_EQ(s.stashes[0].index, 0u);
  EXPECT_EQ(s.stashes[0].message, "On main: my own words");
  EXPECT_EQ(s.stashes[0].branch, "");
  EXPECT_EQ(s.stashes[1].index, 1u);
  EXPECT_TRUE(s.stashes[1].message.starts_with("WIP on main: "));
  EXPECT_EQ(s.stashes[1].branch, "main");
  // Commits reachable only from the stash stay out of the window.
  EXPECT_EQ(s.commits.size(), 1u);
}

TEST(Snapshot, StashBranchDerivation) {
  // The branch is the text after "WIP on " up to the colon or the end; a message in the "On ..."
  // form, or an empty name, gives an empty string.
  EXPECT_EQ(stash_branch_from_message("WIP on main: 1a2b3c4 subject"), "main");
  EXPECT_EQ(stash_branch_from_message("WIP on feature/x"), "feature/x");
  EXPECT_EQ(stash_branch_from_message("On main: words"), "");
  EXPECT_EQ(stash_branch_from_message("WIP on : x"), "");
}

TEST(Snapshot, HistoryWindowOrderAndCap) {
  TempRepo repo;
  // 410 commits on main plus a side branch merged in, written quickly with fast-import.
  std::ostringstream script;
  int mark = 0;
  // fast-import builds 410 commits quickly: each has a mark, a committer time one second after the
  // last and a four-byte message, and each continues main from the commit before it.
  for (int i = 0; i < 410; ++i) {
    ++mark;
    script << "commit refs/heads/main\nmark :" << mark << "\ncommitter A <a@x> " << 1600000000 + i
           << " +0000\ndata 4\nc" << (i % 10) << "\n\n";
    // Only the first commit adds a file, f holding "0\n"; the rest change nothing.
    if (i == 0) script << "M 644 inline f\ndata 2\n0\n";
  }
  testing::ProcessOptions opts;
  opts.cwd = repo.str();
  opts.stdin_text = script.str();
  ASSERT_EQ(testing::run_process({"git", "fast-import", "--quiet"}, opts).exit_status, 0);
  // fast-import leaves the work tree untouched, so main is checked out by force.
  repo.git({"checkout", "-q", "-f", "main"});
  // side starts three commits below main's tip, so after the merge main's tip has two parents and
  // there are 412 commits in all.
  repo.git({"checkout", "-qb", "side", "main~3"});
  repo.commit_file("side.txt", "s\n", "side work");
  repo.git({"checkout", "-q", "main"});
  repo.git({"merge", "-q", "--no-ff", "-m", "Merge side", "side"});

  auto s = load(repo);
  // 412 commits exceed the cap, and the distinct-id check below ties HISTORY_WINDOW to 400.
  ASSERT_EQ(s.commits.size(), HISTORY_WINDOW);
  auto expected =
      lines_of(repo.git({"rev-list", "--topo-order", "--max-count=400", "HEAD", "--branches"}));
  std::vector<std::string> ids;
  for (const auto& c : s.commits) ids.push_back(c.id);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 400u);
  std::unordered_map<std::string, size_t> row;
  for (size_t i = 0; i < ids.size(); ++i) row[ids[i]] = i;
  // Every parent inside the window sits in a later row than its child; parents cut off by the cap
  // are skipped.
  for (const auto& c : s.commits) {
    for (const auto& p : c.parents) {
      if (auto it = row.find(p); it != row.end()) {
        EXPECT_LT(row[c.id], it->second);
      }
    }
  }
  EXPECT_EQ(s.commits[0].summary, "Merge side");
  EXPECT_EQ(s.commits[0].parents.size(), 2u);
  // The merge needs a second column.
  EXPECT_EQ(s.graph_width, 2u);
  EXPECT_EQ(ids[0], expected[0]);
}

TEST(Snapshot, CommitDetails) {
  TempRepo repo;
  repo.write("f", "x\n");
  repo.git({"add", "f"});
  // --cleanup=verbatim keeps the indentation and trailing spaces, so trimming them to "indented
  // body" is the snapshot's own work.
  repo.git({"commit", "-q", "--cleanup=verbatim", "-m", "Subject line\n\n    indented body   \n"});
  auto s = load(repo);
  ASSERT_EQ(s.commits.size(), 1u);
  EXPECT_EQ(s.commits[0].summary, "Subject line");
  EXPECT_EQ(s.commits[0].body, "indented body");
  EXPECT_EQ(s.commits[0].author_name, "Test User");
  EXPECT_EQ(s.commits[0].relative_time, "just now");
  repo.git({"commit", "-q", "--allow-empty", "-m", "one line"});
  s = load(repo);
  // A one-line message gives an empty body; commits[0] is the newest commit.
  EXPECT_EQ(s.commits[0].body, "");
}

TEST(Snapshot, BareRepository) {
  TempRepo origin;
  origin.commit_file("f", "1\n", "one");
  TempDir dir;
  testing::git(dir.path(), {"clone", "-q", "--bare", origin.str(), "bare.git"});
  auto s = load_snapshot((dir.path() / "bare.git").string());
  ASSERT_TRUE(s);
  // A bare repository has no work tree: name and workdir are empty, and so are all three change
  // lists.
  EXPECT_EQ(s->name, "");
  EXPECT_EQ(s->workdir, "");
  EXPECT_EQ(s->head, "main");
  EXPECT_TRUE(s->staged.empty() && s->unstaged.empty() && s->untracked.empty());
  EXPECT_EQ(s->commits.size(), 1u);
  EXPECT_TRUE(s->problems.empty()) << s->problems.front();
}

// A name that is not UTF-8 is listed with U+FFFD in place of its invalid bytes and keeps its
// bytes; the lists count what `git status` counts.
TEST(Snapshot, NonUtf8FileNamesAreListedWithTheirBytes) {
  TempRepo repo;
  repo.commit_file("ok.txt", "1\n", "one");
  // \xe9, \xff and \xfe are not valid UTF-8 on their own; \xEF\xBF\xBD below is U+FFFD encoded in
  // UTF-8.
  repo.commit_file("tracked-\xe9.txt", "a\n", "two");
  repo.write("bad-\xff-name.txt", "x\n");
  repo.write("ok.txt", "2\n");
  repo.git({"add", "-A"});
  repo.write("tracked-\xe9.txt", "b\n");
  repo.write("untracked-\xfe.txt", "y\n");
  auto s = load(repo);
  EXPECT_EQ(entries(s), oracle_entries(repo));
  // Lookups go by the display name, and path_bytes gives back the name as it is on disk.
  const ChangedFile* staged = s.find_change(ChangeArea::Staged, "bad-\xEF\xBF\xBD-name.txt");
  ASSERT_NE(staged, nullptr);
  EXPECT_EQ(staged->path_bytes(), "bad-\xff-name.txt");
  EXPECT_EQ(staged->additions, 1u);
  const ChangedFile* unstaged = s.find_change(ChangeArea::Unstaged, "tracked-\xEF\xBF\xBD.txt");
  ASSERT_NE(unstaged, nullptr);
  EXPECT_EQ(unstaged->path_bytes(), "tracked-\xe9.txt");
  EXPECT_EQ(unstaged->additions, 1u);
  // The tracked file changed from a to b: one addition and one deletion.
  EXPECT_EQ(unstaged->deletions, 1u);
  ASSERT_EQ(s.untracked.size(), 1u);
  EXPECT_EQ(s.untracked[0].path, "untracked-\xEF\xBF\xBD.txt");
  EXPECT_EQ(s.untracked[0].path_bytes(), "untracked-\xfe.txt");
  // A valid name keeps no second copy.
  const ChangedFile* ok = s.find_change(ChangeArea::Staged, "ok.txt");
  ASSERT_NE(ok, nullptr);
  EXPECT_FALSE(ok->raw_path);
  // Diffs are keyed by the display name too.
  EXPECT_NE(s.find_diff({"bad-\xEF\xBF\xBD-name.txt", true}), nullptr);
  EXPECT_NE(s.find_diff({"tracked-\xEF\xBF\xBD.txt", false}), nullptr);
}

// Writes the bytes verbatim, creating parent directories and replacing any earlier content, so the
// damage lands exactly as given.
void overwrite(const std::filesystem::path& file, const std::string& content) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
}

// What cannot be read is named; everything else is read as usual.
TEST(Snapshot, PartialFailuresAreReported) {
  struct Case {
    const char* name;
    std::function<void(const TempRepo&)> damage;
    std::vector<std::string> problems;  // each a prefix of one problem, in order
    bool lists_readable;
  };
  // Each case breaks one part of the repository; problems holds, in order, the start of each
  // reported problem, and lists_readable says whether the change lists survive.
  const std::vector<Case> cases = {
      {"unreadable packed references",
       [](const TempRepo& r) {
         overwrite(r.path() / ".git/packed-refs", "not a reference list\n");
       },
       {"the stash list cannot be read: "},
       true},
      {"tag naming a missing object",
       [](const TempRepo& r) {
         // A loose tag ref naming an object id that is not in the repository.
         overwrite(r.path() / ".git/refs/tags/broken", std::string(40, '1') + "\n");
       },
       {"tag broken cannot be read: "},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    repo.commit_file("f", "1\n", "one");
    repo.git({"tag", "v1"});
    repo.write("f", "2\n");
    c.damage(repo);
    auto s = load(repo);
    // Exactly these problems, no more, each starting with its expected prefix.
    ASSERT_EQ(s.problems.size(), c.problems.size()) << ::testing::PrintToString(s.problems);
    for (size_t i = 0; i < c.problems.size(); ++i) {
      EXPECT_TRUE(s.problems[i].starts_with(c.problems[i])) << s.problems[i];
    }
    EXPECT_EQ(s.head, "main");
    EXPECT_EQ(s.commits.size(), 1u);
    // f was modified after the commit, so a readable work tree gives one unstaged entry.
    EXPECT_EQ(s.unstaged.size(), c.lists_readable ? 1u : 0u);
  }
}

TEST(Snapshot, HealthyRepositoryHasNoProblems) {
  TempRepo repo;
  repo.commit_file("f", "1\n", "one");
  repo.git({"tag", "-a", "-m", "v", "v1"});
  repo.write("f", "2\n");
  EXPECT_TRUE(load(repo).problems.empty());
}

TEST(Snapshot, ThousandsOfRefs) {
  TempRepo repo;
  repo.commit_file("f", "1\n", "one");
  std::string id = repo.head_id();
  std::ostringstream refs;
  // update-ref --stdin creates all the refs in one process, each pointing at the single commit.
  for (int i = 0; i < 3000; ++i) refs << "create refs/heads/b" << i << " " << id << "\n";
  for (int i = 0; i < 2000; ++i) refs << "create refs/tags/t" << i << " " << id << "\n";
  // The undo log's keeper is the window's own and labels nothing.
  refs << "create refs/git-client/undo " << id << "\n";
  testing::ProcessOptions opts;
  opts.cwd = repo.str();
  opts.stdin_text = refs.str();
  ASSERT_EQ(testing::run_process({"git", "update-ref", "--stdin"}, opts).exit_status, 0);
  auto s = load(repo);
  EXPECT_EQ(s.branches.size(), 3001u);
  EXPECT_EQ(s.tags.size(), 2000u);
  ASSERT_EQ(s.commits.size(), 1u);
  // HEAD, 3001 branches counting main, and 2000 tags: 5002 labels on one commit.
  EXPECT_EQ(s.commits[0].refs.size(), 1u + 3001u + 2000u);
}

// Attributes that filter content, with the everyday empty files (an untracked `.gitkeep`, a file
// emptied in the work tree): each list as git lists it, every diff read.
TEST(Snapshot, FilteredEmptyFilesAreListedAsGitListsThem) {
  // Four attribute sets: three forms of line-ending conversion, and a binary rule with -text,
  // which turns conversion off.
  const std::vector<std::string> attributes = {"* text=auto\n", "* text eol=crlf\n",
                                               "* text=auto eol=lf\n", "*.bin binary\n* -text\n"};
  for (const std::string& rules : attributes) {
    SCOPED_TRACE(rules);
    TempRepo repo;
    repo.write(".gitattributes", rules);
    repo.write("full.txt", "a\nb\n");
    repo.write("emptied.txt", "c\n");
    repo.git({"add", "."});
    repo.git({"commit", "-qm", "one"});
    repo.write("empty", "");
    repo.write("d/.gitkeep", "");
    repo.write("e.bin", "");
    repo.write("emptied.txt", "");
    repo.write("staged-empty", "");
    repo.git({"add", "staged-empty"});
    auto s = load_snapshot(repo.str());
    ASSERT_TRUE(s.has_value()) << s.error().full();
    EXPECT_EQ(entries(*s), oracle_entries(repo));
    EXPECT_TRUE(s->problems.empty()) << s->problems.front();
    // The same files without a filter give the same diffs.
    TempRepo plain;
    // A comment line of '#' characters defines no attributes, so this repository is the unfiltered
    // twin of the one above.
    plain.write(".gitattributes", std::string(rules.size(), '#') + "\n");
    plain.write("full.txt", "a\nb\n");
    plain.write("emptied.txt", "c\n");
    plain.git({"add", "."});
    plain.git({"commit", "-qm", "one"});
    for (const char* empty : {"empty", "d/.gitkeep", "e.bin", "emptied.txt", "staged-empty"}) {
      plain.write(empty, "");
    }
    plain.git({"add", "staged-empty"});
    auto unfiltered = load_snapshot(plain.str());
    ASSERT_TRUE(unfiltered.has_value());
    for (const DiffKey& key :
         {DiffKey{"empty", false}, DiffKey{"d/.gitkeep", false}, DiffKey{"e.bin", false},
          DiffKey{"emptied.txt", false}, DiffKey{"staged-empty", true}}) {
      SCOPED_TRACE(key.path);
      ASSERT_TRUE(s->diffs.contains(key));
      ASSERT_TRUE(unfiltered->diffs.contains(key));
      // Each diff must equal the one from the unfiltered twin; only staged-empty is looked up on
      // the staged side.
      EXPECT_EQ(s->diffs.at(key), unfiltered->diffs.at(key));
    }
  }
}

// In a clone made with --depth 1, a branch's distance from its upstream is counted within the
// commits the clone holds, as git counts it; nothing is reported as a problem.
TEST(Snapshot, ShallowCloneCountsTheDistanceFromTheUpstreamAsGitDoes) {
  TempRepo origin;
  for (int i = 0; i < 4; ++i)
    origin.commit_file("f", std::to_string(i) + "\n", "c" + std::to_string(i));
  TempDir dir;
  const auto clone = dir.path() / "clone";
  testing::git(dir.path(),
               {"clone", "-q", "--depth", "1", "file://" + origin.str(), clone.string()});
  TempRepo shallow(clone);
  shallow.git({"config", "user.name", "Test User"});
  shallow.git({"config", "user.email", "test@example.com"});
  for (int i = 0; i < 3; ++i) shallow.commit_file("g", std::to_string(i) + "\n", "mine");
  auto s = load_snapshot(shallow.str());
  ASSERT_TRUE(s.has_value()) << s.error().full();
  EXPECT_TRUE(s->problems.empty()) << s->problems.front();
  const auto main = std::find_if(s->branches.begin(), s->branches.end(),
                                 [](const BranchInfo& b) { return b.name == "main"; });
  ASSERT_NE(main, s->branches.end());
  // rev-list ends its output with a newline, hence the appended one; here main is three commits
  // ahead and none behind.
  EXPECT_EQ(std::to_string(main->ahead) + "\t" + std::to_string(main->behind) + "\n",
            shallow.git({"rev-list", "--left-right", "--count", "main...origin/main"}));
}

// A clone made with --depth holds the commits `git log` shows; the oldest have no parents here,
// as there, and say that the history goes on elsewhere.
TEST(Snapshot, ShallowCloneShowsItsCommitsAndWhereTheyEnd) {
  TempRepo origin;
  for (int i = 0; i < 8; ++i)
    origin.commit_file("f", std::to_string(i) + "\n", "c" + std::to_string(i));
  origin.git({"checkout", "-qb", "side", "HEAD~3"});
  origin.commit_file("g", "side\n", "side work");
  origin.git({"checkout", "-q", "main"});
  // The merge of a branch started at HEAD~3 gives the history two lines, so depth 3 cuts each of
  // them.
  origin.git({"merge", "-q", "--no-edit", "side"});
  TempDir dir;
  const auto clone = dir.path() / "clone";
  testing::git(dir.path(),
               {"clone", "-q", "--depth", "3", "file://" + origin.str(), clone.string()});
  TempRepo shallow(clone);
  auto s = load_snapshot(shallow.str());
  ASSERT_TRUE(s.has_value()) << s.error().full();
  std::vector<std::string> expected;
  std::set<std::string> git_boundary;
  for (const std::string& line :
       lines_of(shallow.git({"log", "--format=%H %P", "HEAD", "--branches", "--remotes"}))) {
    expected.push_back(line.substr(0, 40));
    // %H %P prints the id, a space and the parent ids; a boundary commit in a shallow clone prints
    // no parents, leaving 41 characters.
    if (line.size() == 41) git_boundary.insert(line.substr(0, 40));
  }
  std::vector<std::string> shown;
  std::set<std::string> boundary;
  for (const CommitInfo& commit : s->commits) {
    shown.push_back(commit.id);
    if (commit.shallow_boundary) {
      boundary.insert(commit.id);
      // Boundary commits show no parents, as git log shows them.
      EXPECT_TRUE(commit.parents.empty());
    }
  }
  std::sort(shown.begin(), shown.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(boundary, git_boundary);
  EXPECT_FALSE(boundary.empty());

  // A linked worktree shares the clone's shallow list.
  const auto worktree = dir.path() / "worktree";
  // The worktree gets a new branch at HEAD, adding no commits, so loading from its path must show
  // the same commits and boundary.
  shallow.git({"worktree", "add", "-q", worktree.string(), "-b", "side-work"});
  auto linked = load_snapshot(worktree.string());
  ASSERT_TRUE(linked.has_value()) << linked.error().full();
  std::set<std::string> linked_boundary;
  for (const CommitInfo& commit : linked->commits) {
    if (commit.shallow_boundary) linked_boundary.insert(commit.id);
  }
  EXPECT_EQ(linked->commits.size(), expected.size());
  EXPECT_EQ(linked_boundary, git_boundary);
}

// A repository found but written in a format this version cannot read is named for what it is,
// never "no repository".
TEST(Snapshot, UnreadableRepositoryFormatsSayWhy) {
  struct Case {
    std::vector<std::vector<std::string>> setup;
    std::string reason;
  };
  // Three unreadable forms: SHA-256 object names, format version 2, and an unknown extension under
  // format version 1.
  const std::vector<Case> cases = {
      {{{"init", "-q", "--object-format=sha256", "."}},
       "uses SHA-256 object names, which this version cannot read"},
      {{{"init", "-q", "."}, {"config", "core.repositoryformatversion", "2"}},
       "uses repository format version 2, which this version cannot read"},
      {{{"init", "-q", "."},
        {"config", "core.repositoryformatversion", "1"},
        {"config", "extensions.frobnicate", "true"}},
       "uses the repository extension \"frobnicate\", which this version cannot read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    TempDir dir;
    for (const auto& args : c.setup) testing::git(dir.path(), args);
    auto s = load_snapshot((dir.path()).string());
    ASSERT_FALSE(s.has_value());
    // The sentence starts with the repository's path, then gives the reason.
    EXPECT_EQ(s.error().sentence(), dir.str() + " " + c.reason);
  }
}

// git 2.40 and later write the index without its checksum when index.skipHash is set (as
// feature.manyFiles does). The load says what to do rather than show lists without the index,
// and git itself still reads what the operations write.
TEST(Snapshot, IndexWithoutItsChecksumSaysWhatToDo) {
  TempRepo repo;
  repo.commit_file("a", "1\n", "one");
  repo.write("a", "2\n");
  repo.write("b", "new\n");
  repo.git({"add", "b"});
  repo.write("c", "untracked\n");
  const auto index = repo.path() / ".git" / "index";
  std::string bytes;
  {
    std::ifstream in(index, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Zeroes the trailing 20 bytes, where the index keeps its checksum.
  std::fill(bytes.end() - 20, bytes.end(), '\0');
  std::ofstream(index, std::ios::binary | std::ios::trunc) << bytes;
  auto s = load_snapshot(repo.str());
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().sentence(), SKIPPED_CHECKSUM_SENTENCE);
  // The way out the sentence gives works.
  repo.git({"-c", "index.skipHash=false", "update-index", "--force-write-index"});
  auto after = load_snapshot(repo.str());
  ASSERT_TRUE(after.has_value()) << after.error().full();
  EXPECT_EQ(entries(*after), oracle_entries(repo));
}

// A split index (core.splitIndex) and a sparse one (index.sparse) are refused by libgit2 1.5:
// the load says how to write the index whole, and that way out works. The files a sparse
// checkout leaves out (skip-worktree) stay out of the lists, as git status leaves them out.
TEST(Snapshot, SplitAndSparseIndexesSayWhatToDo) {
  struct Case {
    std::vector<std::vector<std::string>> make;
    const char* sentence;
    std::vector<std::string> way_out;
  };
  const std::vector<Case> cases = {
      {{{"update-index", "--split-index"}, {"add", "b/new"}},
       SPLIT_INDEX_SENTENCE,
       {"update-index", "--no-split-index"}},
      {{{"sparse-checkout", "set", "--sparse-index", "a"}},
       SPARSE_INDEX_SENTENCE,
       {"sparse-checkout", "reapply", "--no-sparse-index"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    TempRepo repo;
    repo.commit_file("a/f", "1\n", "one");
    repo.commit_file("b/g", "2\n", "two");
    repo.write("b/new", "new\n");
    for (const auto& args : c.make) repo.git(args);
    auto s = load_snapshot(repo.str());
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().sentence(), c.sentence);
    // Each way out rewrites the index whole, after which the load succeeds and the lists match git
    // status.
    repo.git(c.way_out);
    auto after = load_snapshot(repo.str());
    ASSERT_TRUE(after.has_value()) << after.error().full();
    EXPECT_EQ(entries(*after), oracle_entries(repo));
  }
}

// An index that cannot be read at all fails the load with the reason: lists read without it
// would show a clean tree.
TEST(Snapshot, UnreadableIndexFailsTheLoad) {
  TempRepo repo;
  repo.commit_file("a", "1\n", "one");
  repo.write("a", "2\n");
  // The file starts with the index signature "DIRC", but the rest is not a valid index.
  std::ofstream(repo.path() / ".git" / "index", std::ios::binary | std::ios::trunc)
      << "DIRC garbage that is no index";
  auto s = load_snapshot(repo.str());
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(s.error().sentence().starts_with("the index cannot be read")) << s.error().sentence();
}

}  // namespace
}  // namespace git_client
