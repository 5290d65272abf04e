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
  EXPECT_DOUBLE_EQ(history_text_column(LIST.x0, graph.width), LIST.x0 + 48);
  EXPECT_DOUBLE_EQ(history_text_column(10, 0), 10 + 48);
  EXPECT_DOUBLE_EQ(history_text_column(10, 3), 10 + 84);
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

TEST(CommitDetail, DrawsEveryCommitOfTheSampleWithinItsRectangle) {
  const RepoSnapshot snapshot = sample_snapshot();
  const auto theme = varo_ui::Theme::dark();
  Canvas canvas(900, 800);
  const Rect area{300, 56, 900, 800};
  for (const CommitInfo& commit : snapshot.commits) {
    canvas.draw([&](varo_ui::Scene& scene, varo_ui::TextRenderer& text) {
      scene.fill_rect({0, 0, 900, 800}, varo_ui::Color::black());
      draw_commit_detail(scene, text, theme, area, commit, 0);
      EXPECT_EQ(scene.clip_depth(), 0);
    });
    // Nothing spills left of the separator or above the rectangle.
    EXPECT_EQ(canvas.count_near({0, 0, 299, 800}, varo_ui::Color::black(), 0.001), 299 * 800);
    EXPECT_EQ(canvas.count_near({0, 0, 900, 56}, varo_ui::Color::black(), 0.001), 900 * 56);
    EXPECT_TRUE(testing::near(canvas.at(300, 400), theme.separator));
  }
}

}  // namespace
}  // namespace git_client
