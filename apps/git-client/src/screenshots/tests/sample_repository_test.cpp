/*
 * Checks the demonstration snapshot: the three change lists and the hunk headers each stored diff
 * was parsed into. It also checks the new, deleted, rename and language fields, and the shape of
 * the history graph and the branch data.
 */
#include <gtest/gtest.h>

#include "repository/graph_layout.hpp"
#include "screenshots/sample_repository.hpp"

namespace git_client {
namespace {

TEST(SampleRepository, ChangesWithDiffsOfTheGivenShape) {
  RepoSnapshot s = sample_snapshot();
  EXPECT_EQ(s.name, "renderer");
  EXPECT_EQ(s.head, "main");
  EXPECT_EQ(s.staged.size(), 3u);
  EXPECT_EQ(s.unstaged.size(), 3u);
  EXPECT_EQ(s.untracked.size(), 2u);
  struct Case {
    const char* path;
    bool staged;
    std::vector<std::string> headers;
  };
  // Untracked files are looked up with staged false, since add_diff keys them as not staged.
  const Case cases[] = {
      {"src/render/scene.rs", true, {"@@ -12,9 +12,11 @@ impl Scene {", "@@ -48,6 +50,12 @@ impl Scene {"}},
      {"src/render/pipeline.rs", true, {"@@ -0,0 +1,20 @@"}},
      {"src/gpu/device.rs", true, {"@@ -1,6 +1,6 @@"}},
      {"src/app.rs", false, {"@@ -30,10 +30,11 @@ impl App {"}},
      {"Cargo.toml", false, {"@@ -8,7 +8,8 @@"}},
      {"src/legacy/blit.rs", false, {"@@ -1,8 +0,0 @@"}},
      {"docs/rendering.md", false, {"@@ -0,0 +1,12 @@"}},
      {"src/render/shaders/blur.wgsl", false, {"@@ -0,0 +1,10 @@"}},
  };
  for (const auto& c : cases) {
    const DiffModel* model = s.find_diff({c.path, c.staged});
    ASSERT_NE(model, nullptr) << c.path;
    std::vector<std::string> headers;
    // Each hunk's header is the diff line at the hunk's line_start, so collecting those texts
    // gives the headers in order.
    for (const auto& h : model->hunks) headers.push_back(model->lines[h.line_start].text);
    EXPECT_EQ(headers, c.headers) << c.path;
  }
  EXPECT_TRUE(s.find_diff({"src/render/pipeline.rs", true})->is_new);
  EXPECT_TRUE(s.find_diff({"src/legacy/blit.rs", false})->is_deleted);
  EXPECT_EQ(s.find_diff({"src/gpu/device.rs", true})->old_path, "src/gpu/adapter.rs");
  EXPECT_EQ(s.find_diff({"src/render/scene.rs", true})->language, "rust");
  EXPECT_EQ(s.find_diff({"Cargo.toml", false})->language, "toml");
}

TEST(SampleRepository, HistoryGraphMergesAndRejoins) {
  RepoSnapshot s = sample_snapshot();
  ASSERT_EQ(s.commits.size(), 8u);
  auto layout = layout_graph(s.commits);
  // The merge's second parent line joins at commit 2 (row 1); edges come in their parents' order.
  EXPECT_EQ(layout.edges[0], (GraphEdge{0, 0, 1, 1}));
  EXPECT_EQ(layout.edges[1], (GraphEdge{0, 0, 2, 0}));
  // Both lines come back together at commit 5 (row 4).
  size_t into_row4 = 0;
  // Counts the edges whose parent row is 4, adding each true comparison as one; commits b2c3d4e
  // and 3a2b1c0 both have 7d6e5f4 there.
  for (const auto& e : layout.edges) into_row4 += e.parent_row == 4;
  EXPECT_EQ(into_row4, 2u);
  EXPECT_EQ(s.graph_width, layout.width);
  // These compare against the fixed values that sample_snapshot gives main.
  EXPECT_EQ(s.branches[0].upstream, "origin/main");
  EXPECT_EQ(s.branches[0].ahead, 2u);
  EXPECT_EQ(s.branches[0].behind, 0u);
  EXPECT_EQ(s.stashes[1].branch, "feature/lumo-pipeline");
}

}  // namespace
}  // namespace git_client
