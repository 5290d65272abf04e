/*
 * Tests for draw_commit_detail and comparison_note. They draw the commit detail view on a test
 * Canvas with the sample repository snapshot and the fixed change set from three_files. Each
 * drawing test renders inside canvas.draw and keeps the CommitDetailHits the call returns. It then
 * checks pixels outside the target rectangle, the file row geometry, how the scroll offset moves
 * rows, and whether the control for the rest of a long message is offered. A null changes pointer
 * and a failed Result both produce a view with no file rows.
 */
#include "views/commit_detail.hpp"

#include <gtest/gtest.h>

#include "screenshots/sample_repository.hpp"
#include "view_test_support.hpp"

namespace git_client {
namespace {

using testing::Canvas;
using varo_ui::Rect;

// Builds a change set of three staged files with 3 additions and 1 deletion each. An empty `base`
// describes a root commit and `merge` marks a merge; comparison_note reads both in the last test.
CommitChanges three_files(std::optional<std::string> base, bool merge) {
  CommitChanges changes;
  changes.commit_id = std::string(40, 'a');
  changes.base_id = std::move(base);
  changes.is_merge = merge;
  for (const char* path : {"a.txt", "src/b.rs", "c.md"}) {
    ChangedFile file;
    file.path = path;
    file.area = ChangeArea::Staged;
    file.additions = 3;
    file.deletions = 1;
    changes.files.push_back(file);
  }
  return changes;
}

TEST(CommitDetail, DrawsEveryCommitOfTheSampleWithinItsRectangle) {
  const RepoSnapshot snapshot = sample_snapshot();
  const auto theme = varo_ui::Theme::dark();
  Canvas canvas(900, 800);
  const Rect area{300, 56, 900, 800};
  const Result<CommitChanges> changes = three_files(std::string(40, 'b'), false);
  // Every commit is drawn over a canvas freshly filled black, so any non-black pixel in the
  // checked bands came from that commit's drawing.
  for (const CommitInfo& commit : snapshot.commits) {
    canvas.draw([&](varo_ui::Scene& scene, varo_ui::TextRenderer& text) {
      scene.fill_rect({0, 0, 900, 800}, varo_ui::Color::black());
      draw_commit_detail(scene, text, theme, area, {commit, &changes, 1, 0});
      // A clip depth of zero after the call shows that every clip the view pushed was popped
      // again.
      EXPECT_EQ(scene.clip_depth(), 0);
    });
    // Nothing spills left of the separator or above the rectangle.
    EXPECT_EQ(canvas.count_near({0, 0, 299, 800}, varo_ui::Color::black(), 0.001), 299 * 800);
    // The band above the rectangle must stay black across the whole width: 900 × 56 pixels.
    EXPECT_EQ(canvas.count_near({0, 0, 900, 56}, varo_ui::Color::black(), 0.001), 900 * 56);
    // Column 300 is the rectangle's left edge, where the separator is expected in the theme's
    // colour.
    EXPECT_TRUE(testing::near(canvas.at(300, 400), theme.separator));
  }
}

TEST(CommitDetail, FileRowsFollowEachOtherAndMoveWithTheScroll) {
  const RepoSnapshot snapshot = sample_snapshot();
  const auto theme = varo_ui::Theme::dark();
  Canvas canvas(900, 800);
  const Rect area{300, 56, 900, 800};
  const Result<CommitChanges> changes = three_files(std::string(40, 'b'), false);
  CommitDetailHits still;
  CommitDetailHits scrolled;
  canvas.draw([&](varo_ui::Scene& scene, varo_ui::TextRenderer& text) {
    // Both calls draw into the same scene, so only the returned hits are compared here; the second
    // call is scrolled by 40 pixels.
    still = draw_commit_detail(scene, text, theme, area, {snapshot.commits[1], &changes, {}, 0});
    scrolled =
        draw_commit_detail(scene, text, theme, area, {snapshot.commits[1], &changes, {}, 40});
  });
  ASSERT_EQ(still.file_rows.size(), 3u);
  ASSERT_EQ(scrolled.file_rows.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(still.file_rows[i].height(), CHANGED_FILE_ROW_HEIGHT);
    // Scrolling moves each row up by exactly the offset: a row at y0 = 200 unscrolled sits at 160.
    EXPECT_DOUBLE_EQ(scrolled.file_rows[i].y0, still.file_rows[i].y0 - 40);
    if (i > 0) {
      // Rows are contiguous: each starts where the previous one ends.
      EXPECT_DOUBLE_EQ(still.file_rows[i].y0, still.file_rows[i - 1].y1);
    }
  }
  // The content height does not depend on the scroll offset.
  EXPECT_DOUBLE_EQ(still.content_height, scrolled.content_height);
  // Measured from area.y0, the content reaches past the bottom of the last file row.
  EXPECT_GT(still.content_height, still.file_rows.back().y1 - area.y0);
}

TEST(CommitDetail, NoFileRowsWhileReadingOrAfterAFailure) {
  const RepoSnapshot snapshot = sample_snapshot();
  const auto theme = varo_ui::Theme::light();
  Canvas canvas(600, 500);
  const Result<CommitChanges> failed = fail("Cannot read the changes of commit a1b2c3d");
  canvas.draw([&](varo_ui::Scene& scene, varo_ui::TextRenderer& text) {
    // A null pointer stands for changes still being read, and &failed for a read that failed. Both
    // must give no file rows while the commit itself still takes height.
    for (const auto* changes : {static_cast<const Result<CommitChanges>*>(nullptr), &failed}) {
      const auto hits = draw_commit_detail(scene, text, theme, {0, 0, 600, 500},
                                           {snapshot.commits[0], changes, std::nullopt, 0});
      EXPECT_TRUE(hits.file_rows.empty());
      EXPECT_GT(hits.content_height, 0);
    }
  });
}

// The summary is a million characters, and the body is 20,000 numbered lines followed by a
// million-character line.
TEST(CommitDetail, AMegabyteMessageShowsItsStartThenEveryLineOnDemand) {
  CommitInfo commit = sample_snapshot().commits[0];
  commit.summary = std::string(1'000'000, 's');
  commit.body.clear();
  for (int i = 0; i < 20'000; ++i) commit.body += "line " + std::to_string(i) + " of the body\n";
  commit.body += std::string(1'000'000, 'b');
  const auto theme = varo_ui::Theme::dark();
  Canvas canvas(900, 800);
  const Rect area{300, 56, 900, 800};
  const Result<CommitChanges> changes = three_files(std::string(40, 'b'), false);
  CommitDetailHits start;
  CommitDetailHits whole;
  canvas.draw([&](varo_ui::Scene& scene, varo_ui::TextRenderer& text) {
    start = draw_commit_detail(scene, text, theme, area, {commit, &changes, {}, 0});
    // The trailing true asks for the whole message instead of its start.
    whole = draw_commit_detail(scene, text, theme, area, {commit, &changes, {}, 0, true});
  });
  // The start is a few screens at most, with the control that shows the rest.
  ASSERT_TRUE(start.show_message_button);
  // With this area's height of 744, the start must stay under 14,880 pixels.
  EXPECT_LT(start.content_height, 20 * area.height());
  EXPECT_EQ(start.file_rows.size(), 3u);
  // The whole message takes one row per line, and the changed files follow it.
  EXPECT_FALSE(whole.show_message_button);
  // 20,001 rows of 18 pixels come to 360,018 pixels: the 20,000 numbered lines plus at least the
  // final long line.
  EXPECT_GT(whole.content_height, 20'001 * 18.0);
  ASSERT_EQ(whole.file_rows.size(), 3u);
  EXPECT_GT(whole.file_rows[0].y0, area.y0 + 20'001 * 18.0);
}

TEST(CommitDetail, ComparisonNoteNamesMergesAndRootCommits) {
  // A merge note names the base by its first seven characters, so 40 'b's become bbbbbbb; a plain
  // commit with a base gets no note.
  EXPECT_EQ(comparison_note(three_files(std::string(40, 'b'), false)), std::nullopt);
  EXPECT_EQ(comparison_note(three_files(std::string(40, 'b'), true)),
            "Merge: compared with its first parent bbbbbbb");
  EXPECT_EQ(comparison_note(three_files(std::nullopt, false)),
            "Root commit: compared with the empty tree");
}

}  // namespace
}  // namespace git_client
