#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "repository/load_snapshot.hpp"
#include "repository/operation_in_progress.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::TempRepo;

RepoSnapshot load(const TempRepo& repo) {
  auto s = load_snapshot(repo.str());
  EXPECT_TRUE(s.has_value());
  return s.value_or(RepoSnapshot{});
}

// main and side both change f.txt.
void conflicting_branches(const TempRepo& repo) {
  repo.commit_file("f.txt", "base\n", "base");
  repo.git({"checkout", "-qb", "side"});
  repo.commit_file("f.txt", "side\n", "side");
  repo.git({"checkout", "-q", "main"});
  repo.commit_file("f.txt", "main\n", "main");
}

TEST(OperationInProgress, CommentLinesDropped) {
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
    if (c.expected == OperationInProgress::Revert) repo.commit_file("f.txt", "edited\n", "edit");
    EXPECT_EQ(load(repo).in_progress, OperationInProgress::None);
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
  EXPECT_EQ(changed.size(), expected.size());
  bool markers = false;
  for (const auto& line : changed) markers = markers || line.find("<<<<<<<") != std::string::npos;
  EXPECT_TRUE(markers);
}

}  // namespace
}  // namespace git_client
