/*
 * Checks the wide history: its graph is at least 50 lanes wide, its short ids differ and its top
 * row carries many labels. It also checks that generated rows merge on multiples of nine.
 */
#include <gtest/gtest.h>

#include <set>

#include "repository/graph_layout.hpp"
#include "screenshots/wide_history.hpp"

namespace git_client {
namespace {

TEST(WideHistory, FiftyLinesMakeAGraphFiftyLanesWideWithDistinctShortIds) {
  RepoSnapshot s = wide_history_snapshot();
  ASSERT_EQ(s.commits.size(), HISTORY_WINDOW);
  const GraphLayout layout = layout_graph(s.commits);
  EXPECT_GE(layout.width, 50u);
  EXPECT_EQ(s.graph_width, layout.width);
  std::set<std::string> short_ids;
  for (const CommitInfo& c : s.commits) short_ids.insert(c.id.substr(0, 7));
  EXPECT_EQ(short_ids.size(), s.commits.size());
  EXPECT_EQ(s.commits[0].refs.front(), (RefLabel{"HEAD", RefKind::Head}));
  EXPECT_GT(s.commits[0].refs.size(), 4u);
}

TEST(WideHistory, GeneratedLinesMergeEveryNinthCommit) {
  const auto rows = generated_history(100, 6);
  EXPECT_EQ(rows[9].parents.size(), 2u);
  EXPECT_EQ(rows[10].parents.size(), 1u);
  // With six lines, row 0's first parent is the id of row 6; row 37 is labelled because 37 divides
  // it.
  EXPECT_EQ(rows[0].parents[0], rows[6].id);
  EXPECT_EQ(rows[37].refs.size(), 1u);
}

}  // namespace
}  // namespace git_client
