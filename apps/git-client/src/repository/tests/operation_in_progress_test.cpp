/*
 * Checks what `load_snapshot` reports after a merge, cherry-pick or revert stops on a conflict.
 * The operation's message must come back with its `#` lines removed, and conflicted files must
 * carry the kind codes that `git status --porcelain` prints. It also checks a conflicted file's
 * diff against HEAD with its markers, and the three sides of each conflict in both marker styles.
 * Each test builds its repository with git commands in a `TempRepo` and reads it back through
 * `load_snapshot`.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "repository/load_snapshot.hpp"
#include "repository/operation_in_progress.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::TempRepo;

// A failed load is recorded as a test failure, and an empty snapshot is returned so the checks
// that follow fail instead of crashing.
RepoSnapshot load(const TempRepo& repo) {
  auto s = load_snapshot(repo.str());
  EXPECT_TRUE(s.has_value());
  return s.value_or(RepoSnapshot{});
}

// main and side both change f.txt.
void conflicting_branches(const TempRepo& repo) {
  // Both branches rewrite the single line of the base file differently, so merging or picking
  // `side` onto main conflicts.
  repo.commit_file("f.txt", "base\n", "base");
  repo.git({"checkout", "-qb", "side"});
  repo.commit_file("f.txt", "side\n", "side");
  repo.git({"checkout", "-q", "main"});
  repo.commit_file("f.txt", "main\n", "main");
}

TEST(OperationInProgress, CommentLinesDropped) {
  // Lines starting with `#` are removed along with trailing blank lines, while blank lines between
  // text lines stay; a message made only of comments becomes empty.
  EXPECT_EQ(without_comment_lines("Merge branch 'side'\n\n# Conflicts:\n#\tf.txt\n"),
            "Merge branch 'side'");
  EXPECT_EQ(without_comment_lines("subject\n\nbody\n# c\nmore\n\n\n"), "subject\n\nbody\nmore");
  EXPECT_EQ(without_comment_lines("# only\n#\n"), "");
  EXPECT_EQ(without_comment_lines(""), "");
}

TEST(OperationInProgress, StateAndMessageOfEachOperation) {
  struct Case {
    std::string name;
    std::vector<std::string> command;
    OperationInProgress expected;
    std::string message_start;
  };
  const Case cases[] = {
      {"merge", {"merge", "side"}, OperationInProgress::Merge, "Merge branch 'side'"},
      {"cherry-pick", {"cherry-pick", "side"}, OperationInProgress::CherryPick, "side"},
      {"revert", {"revert", "--no-edit", "HEAD~1"}, OperationInProgress::Revert, "Revert \"main\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo;
    conflicting_branches(repo);
    // The extra commit edits the line that the "main" commit wrote, so reverting `HEAD~1`
    // conflicts with it.
    if (c.expected == OperationInProgress::Revert) repo.commit_file("f.txt", "edited\n", "edit");
    EXPECT_EQ(load(repo).in_progress, OperationInProgress::None);
    // Git must stop on the conflict with a nonzero status, which leaves the operation in progress.
    EXPECT_NE(testing::git_result(repo.path(), c.command).exit_status, 0);
    const auto s = load(repo);
    EXPECT_EQ(s.in_progress, c.expected);
    EXPECT_TRUE(s.merge_message.starts_with(c.message_start)) << s.merge_message;
    EXPECT_EQ(s.merge_message.find('#'), std::string::npos) << s.merge_message;
  }
}

TEST(OperationInProgress, ConflictedFileShowsWorkingTreeAgainstHead) {
  TempRepo repo;
  conflicting_branches(repo);
  EXPECT_NE(testing::git_result(repo.path(), {"merge", "side"}).exit_status, 0);
  const auto s = load(repo);
  ASSERT_EQ(s.staged.size(), 1u);
  EXPECT_EQ(s.staged[0].kind, ChangeKind::Conflicted);
  const DiffModel* diff = s.find_diff({"f.txt", true});
  ASSERT_NE(diff, nullptr);
  std::vector<std::string> changed;
  for (const auto& line : diff->lines) {
    if (line.kind == DiffLineKind::Added || line.kind == DiffLineKind::Removed) {
      changed.push_back(line.text);
    }
  }
  // The oracle: git's own diff of the working tree against HEAD.
  const std::string oracle = repo.git({"diff", "HEAD", "--", "f.txt"});
  std::vector<std::string> expected;
  // Everything up to the first hunk header is skipped, and then each `+` or `-` line of git's diff
  // is collected without its sign.
  size_t start = oracle.find("\n@@");
  ASSERT_NE(start, std::string::npos);
  start = oracle.find('\n', start + 1) + 1;
  while (start < oracle.size()) {
    const size_t end = oracle.find('\n', start);
    const std::string line = oracle.substr(start, end - start);
    if (line[0] == '+' || line[0] == '-') expected.push_back(line.substr(1));
    start = end + 1;
  }
  ASSERT_FALSE(changed.empty());
  // Only the counts are compared with git; the marker check below confirms that the working tree,
  // not a clean side, was diffed.
  EXPECT_EQ(changed.size(), expected.size());
  bool markers = false;
  for (const auto& line : changed) markers = markers || line.find("<<<<<<<") != std::string::npos;
  EXPECT_TRUE(markers);
}

// Each way a merge can conflict is named as `git status` names it (its porcelain codes).
TEST(OperationInProgress, ConflictKindsAreWhatGitStatusSays) {
  TempRepo repo;
  repo.write("modified.txt", "base\n");
  repo.write("ours-deleted.txt", "base\n");
  repo.write("theirs-deleted.txt", "base\n");
  // The NUL byte makes git treat `picture.bin` as binary in all three versions.
  repo.write("picture.bin", std::string("base\0image", 10));
  repo.git({"add", "."});
  repo.git({"commit", "-q", "-m", "base"});
  repo.git({"checkout", "-q", "-b", "theirs"});
  repo.write("modified.txt", "theirs\n");
  repo.write("ours-deleted.txt", "theirs\n");
  repo.remove("theirs-deleted.txt");
  repo.write("added.txt", "theirs\n");
  repo.write("picture.bin", std::string("theirs\0image", 12));
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "-m", "theirs"});
  repo.git({"checkout", "-q", "main"});
  repo.write("modified.txt", "ours\n");
  repo.remove("ours-deleted.txt");
  repo.write("theirs-deleted.txt", "ours\n");
  repo.write("added.txt", "ours\n");
  repo.write("picture.bin", std::string("ours\0image", 10));
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "-m", "ours"});
  // The merge is expected to conflict, so its status is ignored.
  testing::git_result(repo.path(), {"merge", "theirs"});

  auto s = load_snapshot(repo.str());
  ASSERT_TRUE(s) << s.error().full();
  const std::map<ConflictKind, std::string> codes = {
      {ConflictKind::BothModified, "UU"}, {ConflictKind::BothAdded, "AA"},
      {ConflictKind::BothDeleted, "DD"},  {ConflictKind::AddedByUs, "AU"},
      {ConflictKind::AddedByThem, "UA"},  {ConflictKind::DeletedByUs, "DU"},
      {ConflictKind::DeletedByThem, "UD"}};
  std::string ours;
  for (const auto& file : s->staged) {
    if (file.kind != ChangeKind::Conflicted) continue;
    // Each line is built like git's, for example "UU modified.txt", and the comparison also relies
    // on the files being listed in git's order.
    ours +=
        codes.at(file.conflict) + " " + file.path + (file.binary_conflict ? " binary" : "") + "\n";
  }
  std::string git = repo.git({"status", "--porcelain"});
  std::string expected;
  for (size_t start = 0; start < git.size();) {
    const size_t end = git.find('\n', start);
    std::string line = git.substr(start, end - start);
    // Porcelain output has no binary flag, so one is added for `picture.bin` to line up with
    // `binary_conflict`.
    if (line.ends_with("picture.bin")) line += " binary";
    expected += line + "\n";
    start = end + 1;
  }
  EXPECT_EQ(ours, expected);
}

}  // namespace
}  // namespace git_client
namespace git_client {
namespace {

// The three-way view's sides: the base from the markers in diff3 style, and from the index's
// stages when the markers leave it out; a side settled by hand is no conflict any more.
TEST(OperationInProgress, ConflictSidesCarryTheBaseInEveryStyle) {
  // With the `merge` style the markers carry no base, so the base must come from the index's
  // stages; `diff3` writes it into the markers.
  for (const char* style : {"merge", "diff3"}) {
    SCOPED_TRACE(style);
    TempRepo repo;
    repo.git({"config", "merge.conflictStyle", style});
    repo.commit_file("f.txt", "1\nbase two\n3\n4\n5\n6\n7\n8\nbase nine\n10\n", "base");
    repo.git({"checkout", "-qb", "side"});
    repo.commit_file("f.txt", "1\nside two\n3\n4\n5\n6\n7\n8\nside nine\n10\n", "side");
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("f.txt", "1\nmain two\n3\n4\n5\n6\n7\n8\nmain nine\n10\n", "main");
    testing::git_result(repo.path(), {"merge", "side"});

    RepoSnapshot s = load(repo);
    auto it = s.diffs.find(DiffKey{"f.txt", true});
    ASSERT_NE(it, s.diffs.end());
    const auto& conflicts = it->second.conflicts;
    ASSERT_EQ(conflicts.size(), 2u);
    // Lines of the file as it is, markers included: the first conflict takes 5 or 7 of them.
    const std::uint32_t second = std::string(style) == "merge" ? 13 : 15;
    const std::vector<ConflictSides> expected = {
        {2, {"main two"}, {"base two"}, {"side two"}, true},
        {second, {"main nine"}, {"base nine"}, {"side nine"}, true}};
    EXPECT_EQ(conflicts, expected);
  }
}

}  // namespace
}  // namespace git_client
