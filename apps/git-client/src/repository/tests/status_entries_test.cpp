/*
 * Checks that the client's own status listing agrees with libgit2's across a table of working-tree
 * scenarios, each built in a fresh TempRepo, mostly on top of the files base commits. The first
 * test builds a head-to-index diff and an index-to-workdir diff with the status diff and find
 * options. It pairs them with pair_status_entries and compares the result with the library's
 * git_status_list, both flattened to strings by described. The second test checks that
 * load_snapshot's diffs equal those loaded one area at a time, once renames are set aside; the
 * last two pin the order and rename listing that load_snapshot gives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "common/git_handles.hpp"
#include "repository/working_tree_diffs.hpp"
#include "repository/load_snapshot.hpp"
#include "repository/status_entries.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::TempRepo;
namespace fs = std::filesystem;

// Shared by old-name.txt and its renamed copies so rename detection has enough content to match
// them; the scenarios that edit after renaming append one line to it.
const char* const long_body = "a body long enough for rename detection\nline two\nline three\n";

// Working-tree states that exercise every way the two status diffs pair up.
struct Scenario {
  // Shown through SCOPED_TRACE so a failing assertion names its scenario.
  const char* name;
  // Builds the repository state in an empty TempRepo; every case but the unborn branch starts from
  // base.
  std::function<void(TempRepo&)> set_up;
};

// Commits one file for each kind of later change: kept, modified, deleted, staged-deleted,
// renamed, executable, nested in folders, and one later replaced by a folder.
void base(TempRepo& repo) {
  repo.write("keep.txt", "1\n2\n3\n");
  repo.write("mod.txt", "a\nb\nc\n");
  repo.write("del.txt", "gone\n");
  repo.write("staged-del.txt", "gone too\n");
  repo.write("old-name.txt", long_body);
  repo.write("tool.sh", "echo hi\n");
  repo.write("dir/a.txt", "a\n");
  repo.write("dir/sub/b.txt", "b\n");
  repo.write("file-to-dir", "x\n");
  repo.git({"add", "-A"});
  repo.git({"commit", "-qm", "base"});
}

// Built once, on first call, as a function-local static and shared by both scenario-driven tests.
const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> table = {
      {"nothing changed", [](TempRepo& r) { base(r); }},
      {"every kind side by side",
       [](TempRepo& r) {
         base(r);
         // mod.txt is staged with one edit and then edited again, so it has both a staged and an
         // unstaged change.
         r.write("mod.txt", "a\nB\nc\n");
         r.git({"add", "mod.txt"});
         r.write("mod.txt", "a\nB\nC\n");
         // Deleted only in the working tree, unlike staged-del.txt, which git rm removes from the
         // index too.
         r.remove("del.txt");
         r.git({"rm", "-q", "staged-del.txt"});
         r.git({"mv", "old-name.txt", "new-name.txt"});
         r.write("added.txt", "new\n");
         r.git({"add", "added.txt"});
         // An untracked file two folders down, listed on its own only where the options recurse
         // into untracked folders.
         r.write("untracked/deep/u.txt", "u\n");
         r.write("keep.txt", "1\n2\n3\n4\n");
         r.write("dir/sub/b.txt", "B\n");
         // Drops the final newline.
         r.write("dir/a.txt", "a without final newline");
         // Eight bytes with an embedded NUL; the length constructor keeps the bytes after the NUL,
         // where a C string would stop.
         r.write("file-to-dir", std::string("bin\0ary\n", 8));
       }},
      {"staged rename then edited in the working tree",
       [](TempRepo& r) {
         base(r);
         // A staged rename whose new path is then edited, so one entry carries a rename on the
         // head-to-index side and a modification on the working-tree side.
         r.git({"mv", "old-name.txt", "zz-new-name.txt"});
         r.write("zz-new-name.txt", std::string(long_body) + "more\n");
       }},
      {"rename in the working tree only",
       [](TempRepo& r) {
         base(r);
         // Renamed on disk without git mv: the index still has old-name.txt and renamed.txt is
         // untracked, so only working-tree rename detection can pair them.
         fs::rename(r.path() / "old-name.txt", r.path() / "renamed.txt");
       }},
      {"renamed and edited in the working tree, beside a staged edit",
       [](TempRepo& r) {
         base(r);
         fs::rename(r.path() / "old-name.txt", r.path() / "a-renamed.txt");
         r.write("a-renamed.txt", std::string(long_body) + "edited\n");
         r.write("mod.txt", "staged\n");
         r.git({"add", "mod.txt"});
       }},
      {"type changes staged and unstaged",
       [](TempRepo& r) {
         base(r);
         r.remove("keep.txt");
         // keep.txt becomes a link only in the working tree, while tool.sh's link is staged,
         // giving one unstaged and one staged type change.
         fs::create_symlink("mod.txt", r.path() / "keep.txt");
         r.remove("tool.sh");
         fs::create_symlink("dir", r.path() / "tool.sh");
         r.git({"add", "tool.sh"});
       }},
      {"mode change and file replaced by a folder",
       [](TempRepo& r) {
         base(r);
         // Adds the owner execute bit, a mode-only change.
         fs::permissions(r.path() / "tool.sh", fs::perms::owner_exec, fs::perm_options::add);
         // file-to-dir becomes a folder holding an untracked file, so the tracked file is deleted
         // and the folder's content is untracked.
         r.remove("file-to-dir");
         r.write("file-to-dir/inner.txt", "inner\n");
       }},
      {"merge conflict beside clean changes",
       [](TempRepo& r) {
         base(r);
         // Both branches change mod.txt from the same base, so this merge stops with mod.txt
         // conflicted; the edits after it sit beside the conflict.
         r.git({"checkout", "-qb", "other"});
         r.commit_file("mod.txt", "other\n", "other");
         r.git({"checkout", "-q", "main"});
         r.commit_file("mod.txt", "main\n", "main");
         testing::git_result(r.path(), {"merge", "other"});
         r.write("keep.txt", "changed\n");
         r.write("u.txt", "u\n");
       }},
      {"unborn branch with staged and untracked files",
       [](TempRepo& r) {
         // No commit is made, so HEAD is unborn and the head lookup in the first test fails,
         // leaving the tree null.
         r.write("a.txt", "a\n");
         r.write("b/c.txt", "c\n");
         r.git({"add", "-A"});
         r.write("a.txt", "A\n");
         r.write("d.txt", "d\n");
       }},
  };
  return table;
}

// What a status entry says, with the paths of both deltas, for comparing lists.
std::vector<std::string> described(const std::vector<StatusEntry>& entries) {
  std::vector<std::string> out;
  // A null delta, meaning no change on that side, prints as "-"; otherwise old path, new path and
  // delta status, so a rename shows both names.
  auto paths = [](const git_diff_delta* d) {
    return d == nullptr ? std::string("-")
                        : std::string(d->old_file.path) + ">" + d->new_file.path + ":" +
                              std::to_string(d->status);
  };
  for (const auto& e : entries) {
    // Combined status flags first, then both sides, so any difference in flags, paths or pairing
    // changes the string.
    out.push_back(std::to_string(e.status) + " " + paths(e.head_to_index) + " " +
                  paths(e.index_to_workdir));
  }
  return out;
}

// Each call opens a separate handle, so the reference list and the paired diffs read the
// repository independently; a failed open is reported but yields a null handle.
RepositoryPtr open(const TempRepo& repo) {
  git_repository* raw = nullptr;
  EXPECT_EQ(git_repository_open(&raw, repo.str().c_str()), 0);
  return RepositoryPtr(raw);
}

// An ASSERT inside the loop ends the whole test at the first failing scenario.
TEST(StatusEntries, PairedDiffsGiveTheLibrarysStatusList) {
  ensure_libgit2();
  for (const auto& scenario : scenarios()) {
    SCOPED_TRACE(scenario.name);
    TempRepo repo;
    scenario.set_up(repo);

    RepositoryPtr reference_repo = open(repo);
    git_status_options options;
    git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION);
    // Untracked files, recursion into untracked folders and rename detection on both sides are
    // what the paired diffs must reproduce.
    options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS |
                    GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR;
    git_status_list* raw_list = nullptr;
    ASSERT_EQ(git_status_list_new(&raw_list, reference_repo.get(), &options), 0);
    StatusListPtr list(raw_list);

    RepositoryPtr ours = open(repo);
    git_index* raw_index = nullptr;
    ASSERT_EQ(git_repository_index(&raw_index, ours.get()), 0);
    IndexPtr index(raw_index);
    git_reference* raw_head = nullptr;
    TreePtr tree;
    // On an unborn branch the lookup fails and tree stays empty, so the index is compared with an
    // empty tree.
    if (git_repository_head(&raw_head, ours.get()) == 0) {
      ReferencePtr head(raw_head);
      git_object* raw_tree = nullptr;
      ASSERT_EQ(git_reference_peel(&raw_tree, head.get(), GIT_OBJECT_TREE), 0);
      // Peeling to GIT_OBJECT_TREE yields a tree object, so the cast is to its real type.
      tree.reset(reinterpret_cast<git_tree*>(raw_tree));
    }
    const git_diff_options diff_options = status_diff_options();
    const git_diff_find_options find = status_find_options();
    git_diff* raw_diff = nullptr;
    ASSERT_EQ(git_diff_tree_to_index(&raw_diff, ours.get(), tree.get(), index.get(), &diff_options),
              0);
    DiffPtr head_to_index(raw_diff);
    // raw_diff is reused as the out pointer because head_to_index already owns the first diff.
    ASSERT_EQ(git_diff_index_to_workdir(&raw_diff, ours.get(), index.get(), &diff_options), 0);
    DiffPtr index_to_workdir(raw_diff);
    // Renames are found on each diff after both exist, so each side already pairs old and new
    // paths before pair_status_entries matches the two sides.
    ASSERT_EQ(git_diff_find_similar(head_to_index.get(), &find), 0);
    ASSERT_EQ(git_diff_find_similar(index_to_workdir.get(), &find), 0);

    // Returns an optional; an empty result fails the scenario.
    auto paired = pair_status_entries(head_to_index.get(), index_to_workdir.get(), ours.get());
    ASSERT_TRUE(paired.has_value());
    // status_entries_of reads the library's list into the same StatusEntry form, so both sides go
    // through described.
    EXPECT_EQ(described(*paired), described(status_entries_of(list.get())));
  }
}

// The snapshot's patch texts are those of the plain diffs, whichever way the lists were read.
TEST(StatusEntries, SnapshotDiffsEqualThePlainDiffs) {
  ensure_libgit2();
  for (const auto& scenario : scenarios()) {
    SCOPED_TRACE(scenario.name);
    TempRepo repo;
    scenario.set_up(repo);
    // load_snapshot reads the lists its own way; plain receives each area's diffs loaded directly
    // into a fresh RepoSnapshot.
    auto loaded = load_snapshot(repo.str());
    ASSERT_TRUE(loaded);
    RepoSnapshot plain;
    {
      // The handle lives only for the loads inside this block.
      RepositoryPtr handle = open(repo);
      load_staged_diffs(handle.get(), plain);
      load_working_tree_diffs(handle.get(), plain);
      std::vector<std::string> untracked;
      // Untracked paths are taken from the snapshot so both sides load the same untracked files.
      for (const ChangedFile& file : loaded->untracked) untracked.push_back(file.path_bytes());
      load_untracked_diffs(handle.get(), plain, untracked);
    }
    // A listed rename shows one rename diff under its new name in place of its two halves.
    auto set_renames_aside = [&](const std::vector<ChangedFile>& list, bool staged) {
      for (const ChangedFile& file : list) {
        // Only entries with an old path are renames.
        if (!file.old_path) continue;
        SCOPED_TRACE(file.path);
        const DiffModel* renamed = loaded->find_diff({file.path, staged});
        ASSERT_NE(renamed, nullptr);
        EXPECT_EQ(renamed->old_path, file.old_path);
        EXPECT_NE(std::find_if(
                      renamed->lines.begin(), renamed->lines.end(),
                      [&](const DiffLine& l) { return l.text == "rename from " + *file.old_path; }),
                  renamed->lines.end());
        // The old path gets no diff of its own in the snapshot.
        EXPECT_EQ(loaded->find_diff({*file.old_path, staged}), nullptr);
        // Removing the rename from the snapshot and both halves from the plain diffs leaves maps
        // that the checks below can compare key by key.
        loaded->diffs.erase({file.path, staged});
        plain.diffs.erase({file.path, staged});
        plain.diffs.erase({*file.old_path, staged});
      }
    };
    set_renames_aside(loaded->staged, true);
    set_renames_aside(loaded->unstaged, false);
    // Equal sizes plus every plain key found in the snapshot mean both maps hold the same keys.
    ASSERT_EQ(loaded->diffs.size(), plain.diffs.size());
    for (const auto& [key, model] : plain.diffs) {
      SCOPED_TRACE(key.path + (key.staged ? " (staged)" : ""));
      const DiffModel* ours = loaded->find_diff(key);
      ASSERT_NE(ours, nullptr);
      // A conflicted file shows its working tree against HEAD instead (see
      // operation_in_progress_test).
      const auto conflicted =
          std::find_if(loaded->staged.begin(), loaded->staged.end(), [&](const ChangedFile& f) {
            return f.path == key.path && f.kind == ChangeKind::Conflicted;
          });
      // Only the staged side of a conflicted file is skipped; its unstaged diff is still compared.
      if (key.staged && conflicted != loaded->staged.end()) continue;
      EXPECT_EQ(*ours, model);
    }
  }
}

// A case-insensitive index orders both diffs without regard to case; the lists keep the order
// of the library's own status list.
TEST(StatusEntries, CaseInsensitiveIndexKeepsTheStatusListOrder) {
  ensure_libgit2();
  TempRepo repo;
  // core.ignorecase makes the index compare paths without case, so a.txt sorts before B.txt, the
  // reverse of byte order.
  repo.git({"config", "core.ignorecase", "true"});
  for (const char* name : {"B.txt", "a.txt", "c.txt", "D.txt"}) repo.write(name, "1\n");
  repo.git({"add", "-A"});
  repo.git({"commit", "-qm", "base"});
  // B.txt and D.txt get staged changes, then all four get working-tree edits, so every file is
  // modified in the working tree.
  for (const char* name : {"B.txt", "D.txt"}) repo.write(name, "2\n");
  repo.git({"add", "-A"});
  for (const char* name : {"B.txt", "a.txt", "c.txt", "D.txt"}) repo.write(name, "3\n");

  std::vector<std::string> expected_unstaged;
  {
    RepositoryPtr handle = open(repo);
    git_status_options options;
    git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION);
    options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX |
                    GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR;
    git_status_list* raw = nullptr;
    ASSERT_EQ(git_status_list_new(&raw, handle.get(), &options), 0);
    StatusListPtr list(raw);
    for (const auto& entry : status_entries_of(list.get())) {
      // Only working-tree modifications make up the unstaged list under test.
      if (entry.status & GIT_STATUS_WT_MODIFIED) {
        expected_unstaged.push_back(entry.index_to_workdir->old_file.path);
      }
    }
  }
  auto s = load_snapshot(repo.str());
  ASSERT_TRUE(s);
  std::vector<std::string> unstaged;
  for (const auto& file : s->unstaged) unstaged.push_back(file.path);
  EXPECT_EQ(unstaged, expected_unstaged);
  // The fixed order pins case-insensitive sorting, so the test fails even if both lists came out
  // byte-ordered alike.
  EXPECT_EQ(unstaged, (std::vector<std::string>{"a.txt", "B.txt", "c.txt", "D.txt"}));
}

TEST(StatusEntries, WorkingTreeRenameListedUnderItsNewPath) {
  TempRepo repo;
  base(repo);
  // Renamed on disk with nothing staged, so the rename can only come from working-tree detection,
  // and renamed.txt must not also show as untracked.
  fs::rename(repo.path() / "old-name.txt", repo.path() / "renamed.txt");
  repo.write("mod.txt", "changed\n");
  auto s = load_snapshot(repo.str());
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->staged.empty());
  EXPECT_TRUE(s->untracked.empty());
  ASSERT_EQ(s->unstaged.size(), 2u);
  // mod.txt comes before renamed.txt in the list.
  EXPECT_EQ(s->unstaged[0].path, "mod.txt");
  EXPECT_EQ(s->unstaged[0].kind, ChangeKind::Modified);
  EXPECT_EQ(s->unstaged[1].path, "renamed.txt");
  EXPECT_EQ(s->unstaged[1].old_path, "old-name.txt");
  EXPECT_EQ(s->unstaged[1].kind, ChangeKind::Renamed);
}

}  // namespace
}  // namespace git_client
