#include <gtest/gtest.h>

#include "screenshots/sample_repository.hpp"
#include "view_test_support.hpp"
#include "views/history_panel.hpp"
#include "views/panel_drawing.hpp"

namespace git_client {
namespace {

using testing::Canvas;
using varo_ui::Rect;

std::vector<CommitInfo> linear_history(std::size_t n) {
  std::vector<CommitInfo> commits(n);
  for (std::size_t i = 0; i < n; ++i) {
    commits[i].id = std::string(40, static_cast<char>('a' + i % 6));
    commits[i].id.replace(0, std::to_string(i).size(), std::to_string(i));
    commits[i].summary = "Commit number " + std::to_string(i);
    commits[i].author_name = "Ada Lovelace";
    commits[i].author_email = "ada@example.com";
    commits[i].relative_time = std::to_string(i) + " hours ago";
  }
  for (std::size_t i = 0; i + 1 < n; ++i) commits[i].parents = {commits[i + 1].id};
  return commits;
}

const Rect LIST{0, 56, 600, 800};

TEST(CommitList, ReturnsEveryRowAlsoWhenScrolledAway) {
  auto commits = linear_history(50);
  const GraphLayout graph = layout_graph(commits);
  Canvas canvas(700, 800);
  std::vector<Rect> rows;
  canvas.draw([&](varo_ui::Scene& scene, varo_ui::TextRenderer& text) {
    rows = draw_commit_list(scene, text, varo_ui::Theme::dark(), LIST, {commits, graph, 20, 1000});
  });
  ASSERT_EQ(rows.size(), 50u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i], (Rect{0, 56 - 1000 + 68.0 * i, 600, 56 - 1000 + 68.0 * i + 68})) << i;
  }
  // Only the rows inside the list shaped any text: about 11 rows of 4 texts each, not 50.
  EXPECT_LT(canvas.text().cached_layouts(), 70u);
}

TEST(CommitList, LinearHistoryPutsTheTextAt48AndDrawsStraightEdges) {
  auto commits = linear_history(5);
  const GraphLayout graph = layout_graph(commits);
  EXPECT_EQ(graph.width, 1u);
  EXPECT_DOUBLE_EQ(history_text_column(LIST, graph.width), LIST.x0 + 48);
  EXPECT_DOUBLE_EQ(history_text_column({10, 0, 610, 800}, 0), 10 + 48);
  EXPECT_DOUBLE_EQ(history_text_column({10, 0, 610, 800}, 3), 10 + 84);
  Canvas canvas(700, 800);
  const auto theme = varo_ui::Theme::dark();
  canvas.draw([&](varo_ui::Scene& scene, varo_ui::TextRenderer& text) {
    draw_commit_list(scene, text, theme, LIST, {commits, graph, 99, 0});
  });
  // Lane 0 runs at x0 + 25: between two nodes the edge is a vertical line in lane colour 1.
  EXPECT_TRUE(testing::near(canvas.at(25, 56 + 68), theme.lane1, 0.05));
  EXPECT_TRUE(testing::near(canvas.at(31, 56 + 68), theme.panel_surface, 0.02));
}

TEST(CommitList, MergeCommitHasARingNode) {
  // Row 0 merges rows 1 and 2; both reach the root in row 3.
  std::vector<CommitInfo> commits = linear_history(4);
  commits[0].parents = {commits[1].id, commits[2].id};
  commits[1].parents = {commits[3].id};
  commits[2].parents = {commits[3].id};
  commits[3].parents.clear();
  const GraphLayout graph = layout_graph(commits);
  Canvas canvas(700, 800);
  const auto theme = varo_ui::Theme::dark();
  canvas.draw([&](varo_ui::Scene& scene, varo_ui::TextRenderer& text) {
    draw_commit_list(scene, text, theme, LIST, {commits, graph, 99, 0});
  });
  const double cx = 25;
  const double cy = 56 + 34;
  EXPECT_TRUE(testing::near(canvas.at(cx, cy), theme.panel_surface, 0.05));
  EXPECT_TRUE(testing::near(canvas.at(cx - 5, cy), lane_colour(theme, 0), 0.05));
  // A single-parent commit's node is solid.
  const double cy3 = 56 + 3 * 68 + 34;
  EXPECT_TRUE(testing::near(canvas.at(cx, cy3), lane_colour(theme, graph.lane_of_row[3]), 0.05));
}

TEST(CommitList, AnEdgeToAFarParentRunsDownThatParentsLane) {
  // Row 0 merges row 1 (its own lane) and row 30 (a new lane 1, held until row 30).
  std::vector<CommitInfo> commits = linear_history(31);
  commits[0].parents = {commits[1].id, commits[30].id};
  commits[29].parents.clear();
  const GraphLayout graph = layout_graph(commits);
  ASSERT_EQ(graph.lane_of_row[30], 1u);
  Canvas canvas(700, 800);
  const auto theme = varo_ui::Theme::dark();
  canvas.draw([&](varo_ui::Scene& scene, varo_ui::TextRenderer& text) {
    draw_commit_list(scene, text, theme, LIST, {commits, graph, 99, 0});
  });
  // Lane 1 runs at x0 + 43; from the row below the merge on, the edge is a line there.
  for (const int row : {2, 5, 9}) {
    const double y = 56 + 68.0 * row + 34;
    EXPECT_TRUE(testing::near(canvas.at(43, y), lane_colour(theme, 1), 0.05)) << row;
    EXPECT_TRUE(testing::near(canvas.at(34, y), theme.panel_surface, 0.02)) << row;
  }
}

// Row 0 merges `lanes` parents that each run down to one shared root: a graph `lanes` wide.
std::vector<CommitInfo> wide_history(std::size_t lanes) {
  auto commits = linear_history(lanes + 2);
  commits[0].parents.clear();
  for (std::size_t i = 1; i <= lanes; ++i) {
    commits[0].parents.push_back(commits[i].id);
    commits[i].parents = {commits[lanes + 1].id};
  }
  commits[lanes + 1].parents.clear();
  return commits;
}

TEST(CommitList, WideGraphsAreCappedSoTheTextsStayVisible) {
  auto commits = wide_history(50);
  const GraphLayout graph = layout_graph(commits);
  ASSERT_GE(graph.width, 50u);
  struct Case {
    double list_width;
    std::size_t lanes;
  };
  // A third of the list, never more than 12 lanes, at least one.
  for (const Case c : {Case{1280, 12}, Case{600, 9}, Case{300, 3}, Case{60, 1}}) {
    const Rect list{0, 56, c.list_width, 800};
    EXPECT_EQ(drawn_lane_limit(c.list_width), c.lanes) << c.list_width;
    EXPECT_DOUBLE_EQ(history_text_column(list, graph.width), 18.0 * c.lanes + 30) << c.list_width;
  }
  // Nothing of the graph is drawn right of the capped columns: below each row's texts, the band
  // from the text column to the row's end is empty.
  Canvas canvas(700, 800);
  const auto theme = varo_ui::Theme::dark();
  canvas.draw([&](varo_ui::Scene& scene, varo_ui::TextRenderer& text) {
    draw_commit_list(scene, text, theme, LIST, {commits, graph, 99, 0});
  });
  const double text_x = history_text_column(LIST, graph.width);
  for (std::size_t row = 1; row < 10; ++row) {
    const double band = 56 + 68.0 * static_cast<double>(row) + 56;
    const Rect empty{text_x - 4, band, LIST.x1, band + 6};
    EXPECT_EQ(canvas.count_near(empty, theme.panel_surface, 0.02),
              static_cast<int>(empty.width() * empty.height()))
        << row;
  }
}

TEST(CommitList, TheGraphTakesTheWidthItUsesInTheRowsShown) {
  // 30 rows of one line, then a merge of 20 lines that meet again at the root below them.
  auto commits = linear_history(30);
  auto wide = wide_history(20);
  commits.back().parents = {wide.front().id};
  commits.insert(commits.end(), wide.begin(), wide.end());
  const GraphLayout graph = layout_graph(commits);
  ASSERT_EQ(graph.width, 20u);
  struct Case {
    std::size_t first, last, lanes;
  };
  for (const Case c : {Case{0, 10, 1}, Case{0, 29, 1}, Case{0, 30, 20}, Case{25, 40, 20},
                       Case{50, 51, 20}, Case{51, 51, 20}, Case{52, 70, 1}}) {
    EXPECT_EQ(lanes_in_rows(graph, c.first, c.last), c.lanes) << c.first << ".." << c.last;
  }
}

TEST(CommitList, RefChipsFoldIntoPlusNButNeverHideHeadsBranch) {
  const std::vector<RefLabel> refs = {{"HEAD", RefKind::Head},
                                      {"alpha", RefKind::LocalBranch},
                                      {"beta", RefKind::LocalBranch},
                                      {"v1.0", RefKind::Tag},
                                      {"origin/main", RefKind::RemoteBranch},
                                      {"main", RefKind::LocalBranch}};
  auto ten_per_char = [](std::string_view label) {
    return 10.0 * static_cast<double>(label.size());
  };
  auto names = [](const RefChipFit& fit) {
    std::vector<std::string> out;
    for (const RefLabel* ref : fit.shown) out.push_back(ref->name);
    return out;
  };
  // Room for everything: HEAD and its branch lead, the rest keep their order.
  RefChipFit all = fit_ref_chips(refs, "main", 1000, ten_per_char);
  EXPECT_EQ(names(all),
            (std::vector<std::string>{"HEAD", "main", "alpha", "beta", "v1.0", "origin/main"}));
  EXPECT_EQ(all.folded, 0u);
  // 120 px: HEAD (40) + main (40) + alpha would leave no room for "+3"; alpha..origin/main fold.
  RefChipFit some = fit_ref_chips(refs, "main", 120, ten_per_char);
  EXPECT_EQ(names(some), (std::vector<std::string>{"HEAD", "main"}));
  EXPECT_EQ(some.folded, 4u);
  // No room at all: HEAD and the checked-out branch still show.
  RefChipFit none = fit_ref_chips(refs, "main", 0, ten_per_char);
  EXPECT_EQ(names(none), (std::vector<std::string>{"HEAD", "main"}));
  EXPECT_EQ(none.folded, 4u);
  // The last chip needs no room for a "+N" after it.
  const std::vector<RefLabel> two = {{"ab", RefKind::Tag}, {"cd", RefKind::Tag}};
  EXPECT_EQ(fit_ref_chips(two, "", 40, ten_per_char).folded, 0u);
  EXPECT_EQ(fit_ref_chips(two, "", 39, ten_per_char).folded, 2u);
}

TEST(CommitList, LaneColourCycle) {
  const auto theme = varo_ui::Theme::light();
  const varo_ui::Color cycle[] = {theme.lane1,          theme.status_added, theme.status_modified,
                                  theme.status_renamed, theme.lane2,        theme.status_deleted};
  for (std::size_t lane = 0; lane < 13; ++lane)
    EXPECT_EQ(lane_colour(theme, lane), cycle[lane % 6]);
}

TEST(CommitList, SelectedRowIsRaisedWithAnAccentBar) {
  auto commits = linear_history(5);
  const GraphLayout graph = layout_graph(commits);
  Canvas canvas(700, 800);
  const auto theme = varo_ui::Theme::dark();
  canvas.draw([&](varo_ui::Scene& scene, varo_ui::TextRenderer& text) {
    draw_commit_list(scene, text, theme, LIST, {commits, graph, 2, 0});
  });
  const double top = 56 + 2 * 68;
  EXPECT_TRUE(testing::near(canvas.at(1, top + 30), theme.accent));
  EXPECT_TRUE(testing::near(canvas.at(590, top + 50), panel::raised_surface(theme)));
  EXPECT_TRUE(testing::near(canvas.at(590, top + 68 + 50), theme.panel_surface));
}

TEST(CommitList, ScrollLimit) {
  EXPECT_DOUBLE_EQ(history_scroll_limit(400, 744), 68 * 400 + 8 - 744);
  EXPECT_DOUBLE_EQ(history_scroll_limit(3, 744), 0);
}

}  // namespace
}  // namespace git_client
