/*
 * Checks read_commit_changes against git's own diff-tree numstat for a root commit, a plain
 * commit, a rename and a merge. It also checks that each changed file has its parsed diff and that
 * an unknown commit fails. Both sides are reduced to the same Counted records, with "-" counts for
 * binary files, and compared in order.
 */
#include "repository/commit_changes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::TempRepo;

struct Counted {
  std::string path;
  std::string old_path;   // empty unless renamed
  // Counts are kept as text so that a binary file's "-" compares directly.
  std::string additions;  // "-" for a binary file, as numstat prints it
  std::string deletions;
  bool operator==(const Counted&) const = default;
};

// Lets gtest print a mismatch as "old => new +a -d", e.g. "a.txt => moved.txt +1 -2".
std::ostream& operator<<(std::ostream& out, const Counted& c) {
  return out << c.old_path << (c.old_path.empty() ? "" : " => ") << c.path << " +" << c.additions
             << " -" << c.deletions;
}

// `git diff-tree -r -M --numstat -z` of the commit against its first parent (--root: a root
// commit against the empty tree).
std::vector<Counted> numstat(const TempRepo& repo, const std::string& commit, bool root) {
  // --no-commit-id drops the leading commit id, so the output holds only file records.
  std::vector<std::string> args{"diff-tree", "-r", "-M", "--numstat", "-z", "--no-commit-id"};
  if (root) {
    args.insert(args.end(), {"--root", commit});
  } else {
    // A merge is compared against its first parent only, matching the "^1" given here.
    args.insert(args.end(), {commit + "^1", commit});
  }
  const std::string out = repo.git(args);
  std::vector<std::string> fields;
  std::size_t start = 0;
  // Splits on NUL; text after the last NUL is dropped, and with -z every field ends in a NUL.
  for (std::size_t nul = out.find('\0'); nul != std::string::npos; nul = out.find('\0', start)) {
    fields.push_back(out.substr(start, nul - start));
    start = nul + 1;
  }
  std::vector<Counted> counted;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // A record reads "adds\tdels\tpath". For a rename the path part is empty and the old and new
    // names follow, e.g. "1\t2\t", "a.txt", "moved.txt".
    const std::string& head = fields[i];
    const auto tab1 = head.find('\t');
    const auto tab2 = head.find('\t', tab1 + 1);
    Counted c{head.substr(tab2 + 1), "", head.substr(0, tab1),
              head.substr(tab1 + 1, tab2 - tab1 - 1)};
    if (c.path.empty()) {  // a rename: the old and new names follow as fields of their own
      c.old_path = fields.at(++i);
      c.path = fields.at(++i);
    }
    counted.push_back(c);
  }
  return counted;
}

// A file counts as binary only when its diff model says so; a file with no model is printed with
// its numbers.
std::vector<Counted> ours(const CommitChanges& changes) {
  std::vector<Counted> counted;
  for (const ChangedFile& file : changes.files) {
    const DiffModel* model = changes.find_diff(file.path);
    const bool binary = model != nullptr && model->is_binary;
    counted.push_back({file.path, file.old_path.value_or(""),
                       binary ? "-" : std::to_string(file.additions),
                       binary ? "-" : std::to_string(file.deletions)});
  }
  return counted;
}

std::string numbered(int from, int to) {
  std::string text;
  for (int i = from; i < to; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST(CommitChanges, EqualDiffTreeNumstatForRootPlainRenameAndMergeCommits) {
  TempRepo repo;
  repo.write("a.txt", numbered(0, 20));
  repo.write("dir/b.txt", "b\n");
  // The length argument keeps the embedded NULs (10 bytes), so git treats the file as binary.
  repo.write("logo.bin", std::string("\0\1\2binary\0", 10));
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "-m", "root"});
  const std::string root = repo.head_id();

  repo.write("a.txt", numbered(0, 5) + "changed\n" + numbered(6, 25));
  repo.remove("dir/b.txt");
  repo.write("c.txt", "new\nfile\n");
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "-m", "plain"});
  const std::string plain = repo.head_id();

  repo.git({"mv", "a.txt", "moved.txt"});
  repo.write("moved.txt", numbered(0, 5) + "changed\n" + numbered(6, 24));
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "-m", "rename"});
  const std::string renamed = repo.head_id();

  // The side branch starts at root, so main has diverged and the merge must make a real merge
  // commit, which the ASSERT_NE confirms.
  repo.git({"checkout", "-q", "-b", "side", root});
  repo.write("side.txt", "side\n");
  repo.write("dir/e.txt", "e\n");
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "-m", "side"});
  repo.git({"checkout", "-q", "main"});
  repo.git({"merge", "-q", "--no-edit", "side"});
  const std::string merge = repo.head_id();
  ASSERT_NE(merge, renamed);

  struct Case {
    const char* name;
    std::string commit;
    bool root;
  };
  for (const Case& c : {Case{"root", root, true}, Case{"plain", plain, false},
                        Case{"rename", renamed, false}, Case{"merge", merge, false}}) {
    SCOPED_TRACE(c.name);
    auto changes = read_commit_changes(repo.str(), c.commit);
    ASSERT_TRUE(changes) << changes.error().full();
    // Vector equality also checks that the files are listed in git's order.
    EXPECT_EQ(ours(*changes), numstat(repo, c.commit, c.root));
    // Every commit except the root has a base to diff against.
    EXPECT_EQ(changes->base_id.has_value(), !c.root);
    EXPECT_EQ(changes->is_merge, c.commit == merge);
    EXPECT_FALSE(changes->files.empty());
  }
}

TEST(CommitChanges, EachFileHasItsParsedDiff) {
  TempRepo repo;
  repo.commit_file("f.py", "a\nb\n", "one");
  // Changing "b" to "B" and adding "c" gives one hunk with 2 added lines and 1 removed line.
  const std::string id = repo.commit_file("f.py", "a\nB\nc\n", "two");
  auto changes = read_commit_changes(repo.str(), id);
  ASSERT_TRUE(changes);
  ASSERT_EQ(changes->files.size(), 1u);
  EXPECT_EQ(changes->files[0].kind, ChangeKind::Modified);
  const DiffModel* model = changes->find_diff("f.py");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->language, "python");
  EXPECT_EQ(model->hunks.size(), 1u);
  EXPECT_EQ(model->added_count(), 2u);
  EXPECT_EQ(model->removed_count(), 1u);
}

TEST(CommitChanges, UnknownCommitIsAnError) {
  TempRepo repo;
  repo.commit_file("f.txt", "a\n", "one");
  // Forty 'b' characters form a well-formed id that names no object; the message shows its first
  // seven characters.
  auto changes = read_commit_changes(repo.str(), std::string(40, 'b'));
  ASSERT_FALSE(changes);
  EXPECT_NE(changes.error().sentence().find("Cannot read the changes of commit bbbbbbb"),
            std::string::npos);
}

}  // namespace
}  // namespace git_client
