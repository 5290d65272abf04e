#include <gtest/gtest.h>

#include "repository/graph_layout.hpp"

namespace git_client {
namespace {

std::vector<CommitInfo> window(std::initializer_list<std::pair<const char*, std::vector<std::string>>> rows) {
  std::vector<CommitInfo> commits;
  for (const auto& [id, parents] : rows) {
    CommitInfo c;
    c.id = id;
    c.parents = parents;
    commits.push_back(c);
  }
  return commits;
}

TEST(GraphLayout, EmptyWindow) {
  std::vector<CommitInfo> none;
  auto layout = layout_graph(none);
  EXPECT_TRUE(layout.lane_of_row.empty());
  EXPECT_TRUE(layout.edges.empty());
  EXPECT_EQ(layout.width, 1u);
}

TEST(GraphLayout, LinearHistoryStaysInLaneZero) {
  auto commits = window({{"c", {"b"}}, {"b", {"a"}}, {"a", {"z-outside"}}});
  auto layout = layout_graph(commits);
  EXPECT_EQ(layout.width, 1u);
  EXPECT_EQ(layout.lane_of_row, (std::vector<size_t>{0, 0, 0}));
  EXPECT_EQ(layout.edges, (std::vector<GraphEdge>{{0, 0, 1, 0}, {1, 0, 2, 0}}));
  for (const auto& c : commits) EXPECT_EQ(c.lane, 0u);
}

TEST(GraphLayout, MergeOpensSecondLaneThatIsReusedLater) {
  // m merges p1 (row 1) and p2 (row 2); after p2's row its lane is free for the root q.
  auto commits = window({{"m", {"p1", "p2"}},
                         {"p1", {"base"}},
                         {"p2", {"outside"}},
                         {"q", {}},
                         {"base", {}}});
  auto layout = layout_graph(commits);
  ASSERT_GE(layout.edges.size(), 2u);
  EXPECT_EQ(layout.edges[0], (GraphEdge{0, 0, 1, 0}));
  EXPECT_EQ(layout.edges[1], (GraphEdge{0, 0, 2, 1}));
  EXPECT_EQ(layout.lane_of_row, (std::vector<size_t>{0, 0, 1, 1, 0}));
  EXPECT_EQ(layout.width, 2u);
}

TEST(GraphLayout, TwoTipsWithCommonParentRejoinInLaneZero) {
  auto commits = window({{"t1", {"p"}}, {"t2", {"p"}}, {"p", {}}});
  auto layout = layout_graph(commits);
  EXPECT_EQ(layout.lane_of_row, (std::vector<size_t>{0, 1, 0}));
  EXPECT_EQ(layout.edges, (std::vector<GraphEdge>{{0, 0, 2, 0}, {1, 1, 2, 0}}));
  EXPECT_EQ(layout.width, 2u);
}

TEST(GraphLayout, RepeatedIdKeepsLaterRow) {
  auto commits = window({{"a", {"x"}}, {"x", {}}, {"x", {}}});
  auto layout = layout_graph(commits);
  ASSERT_EQ(layout.edges.size(), 1u);
  EXPECT_EQ(layout.edges[0].parent_row, 2u);
}

}  // namespace
}  // namespace git_client
