#include <gtest/gtest.h>

#include "repository/graph_layout.hpp"

namespace git_client {
namespace {

std::vector<CommitInfo> window(
    std::initializer_list<std::pair<const char*, std::vector<std::string>>> rows) {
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
  auto commits =
      window({{"m", {"p1", "p2"}}, {"p1", {"base"}}, {"p2", {}}, {"q", {}}, {"base", {}}});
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

TEST(GraphLayout, RepeatedIdEndsEdgeAtFirstRow) {
  auto commits = window({{"a", {"x"}}, {"x", {}}, {"x", {}}});
  auto layout = layout_graph(commits);
  ASSERT_EQ(layout.edges.size(), 1u);
  EXPECT_EQ(layout.edges[0].parent_row, 1u);
}

TEST(GraphLayout, ParentBelowTheListKeepsItsLaneAndRunsPastTheEnd) {
  // p2's parent is not in the list: its lane stays taken, so the root q opens a third one.
  auto commits = window({{"m", {"p1", "p2"}}, {"p1", {"base"}}, {"p2", {"later"}}, {"q", {}}});
  auto layout = layout_graph(commits);
  EXPECT_EQ(layout.lane_of_row, (std::vector<size_t>{0, 0, 1, 2}));
  EXPECT_EQ(layout.open_edges, (std::vector<GraphEdge>{{1, 0, 0, 0}, {2, 1, 0, 1}}));
  std::vector<GraphEdge> near;
  layout.for_edges_near(3, 3, [&](const GraphEdge& e) { near.push_back(e); });
  EXPECT_EQ(near, (std::vector<GraphEdge>{{1, 0, 4, 0}, {2, 1, 4, 1}}));
}

// Rows appended later continue the lanes exactly as a layout of the whole list.
TEST(GraphLayout, AppendingRowsEqualsLayingOutAtOnce) {
  std::vector<CommitInfo> all;
  // Ten tips with long-running lines that merge back far below, so some edges are long.
  for (int t = 0; t < 10; ++t) {
    CommitInfo tip;
    tip.id = "tip" + std::to_string(t);
    tip.parents = {"n0", "side" + std::to_string(t)};
    all.push_back(tip);
  }
  for (int n = 0; n < 100; ++n) {
    CommitInfo c;
    c.id = "n" + std::to_string(n);
    if (n < 99) c.parents = {"n" + std::to_string(n + 1)};
    if (n % 10 == 5) c.parents.push_back("side" + std::to_string(n / 10));
    all.push_back(c);
    if (n % 10 == 5) {
      CommitInfo side;
      side.id = "side" + std::to_string(n / 10);
      side.parents = {"n" + std::to_string(n + 1)};
      all.push_back(side);
    }
  }
  std::vector<CommitInfo> whole = all;
  const GraphLayout at_once = layout_graph(whole);
  LaneLayout paged;
  for (CommitInfo& c : all) paged.add(c);
  EXPECT_EQ(paged.layout(), at_once);
  EXPECT_FALSE(at_once.long_edges.empty());
  // Every edge crossing a range of rows is visited.
  for (size_t first : {0u, 7u, 40u, 90u}) {
    size_t expected = 0, seen = 0;
    for (const GraphEdge& e : at_once.edges)
      expected += e.row <= first + 5 && e.parent_row >= first;
    at_once.for_edges_near(first, first + 5, [&](const GraphEdge& e) {
      seen += e.row <= first + 5 && e.parent_row >= first;
    });
    EXPECT_EQ(seen, expected) << first;
  }
}

}  // namespace
}  // namespace git_client
