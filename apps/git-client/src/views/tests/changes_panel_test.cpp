/*
 * Tests draw_changes_panel and the helpers around its commit area: button labels, summary length,
 * message shaping, hook output views and rename labels. Drawing tests render into a 400×800 canvas
 * with the panel at PANEL. They compare the returned controls, message field and list area against
 * coordinates worked out from the panel's fixed heights, and sample pixel colours for state. The
 * text-only helpers are checked against tables of inputs and expected strings.
 */
#include <gtest/gtest.h>
#include <algorithm>

#include "screenshots/sample_repository.hpp"
#include "view_test_support.hpp"
#include "views/changes_panel.hpp"
#include "views/panel_drawing.hpp"

namespace git_client {
namespace {

using testing::Canvas;
using varo_ui::Rect;
using Kind = ChangesControlKind;

// The panel is 320 wide and runs from y 56 to the canvas bottom at 800; the commit-area figures
// below count up from 800.
const Rect PANEL{0, 56, 320, 800};

ChangedFile file(std::string path, ChangeArea area, ChangeKind kind, uint32_t add = 0,
                 uint32_t del = 0) {
  ChangedFile f;
  f.path = std::move(path);
  f.area = area;
  f.kind = kind;
  f.additions = add;
  f.deletions = del;
  return f;
}

// draw returns what draw_changes_panel gave inside the canvas callback.
ChangesPanelResult draw(Canvas& canvas, const ChangesPanelInput& input,
                        const varo_ui::Theme& theme = varo_ui::Theme::dark()) {
  ChangesPanelResult result;
  canvas.draw([&](varo_ui::Scene& scene, varo_ui::TextRenderer& text) {
    result = draw_changes_panel(scene, text, theme, PANEL, input);
  });
  return result;
}

// The options row's two toggles, as draw_changes_panel places them in PANEL.
std::vector<ChangesControl> choice_controls(Canvas& canvas) {
  // Each toggle is 20 wide plus its label measured at size 11.5, and the second starts 14 after
  // the first. Both lie on the row from 724 to 744.
  const double amend_x1 = 12 + 20 + canvas.text().measure("Amend last commit", 11.5);
  const double skip_x0 = amend_x1 + 14;
  const double skip_x1 = skip_x0 + 20 + canvas.text().measure("Skip hooks", 11.5);
  return {{Kind::AmendToggle, ChangeArea::Staged, 0, {12, 800 - 76, amend_x1, 800 - 56}},
          {Kind::SkipHooksToggle, ChangeArea::Staged, 0, {skip_x0, 800 - 76, skip_x1, 800 - 56}}};
}

// With no files there are no rows and no Commit button, only the message field and the two
// toggles.
TEST(ChangesPanel, EmptySnapshotHasTheMessageFieldAndTheCommitChoices) {
  Canvas canvas(400, 800);
  RepoSnapshot snapshot;
  snapshot.head = "main";
  const auto result = draw(canvas, {snapshot, std::nullopt, 0, "a message"});
  ASSERT_EQ(result.controls.size(), 3u);
  EXPECT_EQ(result.controls[0].kind, Kind::Message);
  // The message field spans x 12 to 308 and y 666 to 720. Its control rect is the same box.
  EXPECT_EQ(result.message_field, (Rect{12, 800 - 134, 308, 800 - 80}));
  EXPECT_EQ(result.controls[0].rect, result.message_field);
  const auto choices = choice_controls(canvas);
  EXPECT_EQ(result.controls[1], choices[0]);
  EXPECT_EQ(result.controls[2], choices[1]);
}

TEST(ChangesPanel, AmendingNeedsOnlyAMessageAndSaysSo) {
  Canvas canvas(400, 800);
  const auto theme = varo_ui::Theme::dark();
  RepoSnapshot snapshot;
  ChangesPanelInput input{snapshot, std::nullopt, 0, "better message"};
  // Amending with nothing staged still offers Commit, drawn in the accent. Its label ignores the
  // file count while amending.
  input.choices.amend = true;
  const auto result = draw(canvas, input, theme);
  EXPECT_TRUE(std::any_of(result.controls.begin(), result.controls.end(),
                          [](const ChangesControl& c) { return c.kind == Kind::Commit; }));
  EXPECT_TRUE(testing::near(canvas.at(320 - 148, 800 - 40), theme.accent));
  EXPECT_EQ(commit_button_label(0, true), "Amend last commit");
  EXPECT_EQ(commit_button_label(3, true), "Amend last commit");
}

TEST(ChangesPanel, HookOutputSitsUnderTheMessageFieldAndGrowsWhenExpanded) {
  Canvas canvas(400, 800);
  RepoSnapshot snapshot;
  HookOutputView output{"pre-commit hook failed (exit status 1)", "one\ntwo\nthree", true};
  for (const bool expanded : {false, true}) {
    SCOPED_TRACE(expanded);
    output.expanded = expanded;
    ChangesPanelInput input{snapshot, std::nullopt, 0, "m"};
    input.hook_output = output;
    const auto result = draw(canvas, input);
    const double height =
        HOOK_OUTPUT_TITLE_HEIGHT + (expanded ? 3 : 1) * HOOK_OUTPUT_LINE_HEIGHT + 4;
    EXPECT_EQ(hook_output_height(output), height);
    // The hook output pushes both the message field and the list's bottom up by its height. Its
    // toggle starts 4 below where the field's bottom was.
    EXPECT_EQ(result.message_field, (Rect{12, 800 - 134 - height, 308, 800 - 80 - height}));
    EXPECT_EQ(result.list_area.y1, 800 - COMMIT_AREA_HEIGHT - height);
    const auto toggle =
        std::find_if(result.controls.begin(), result.controls.end(),
                     [](const ChangesControl& c) { return c.kind == Kind::HookOutput; });
    ASSERT_NE(toggle, result.controls.end());
    EXPECT_EQ(toggle->rect, (Rect{12, 800 - 80 - height + 4, 308,
                                  800 - 80 - height + 4 + HOOK_OUTPUT_TITLE_HEIGHT}));
    // Expanded, the output gets a field of its own under the title.
    EXPECT_EQ(result.hook_output_text.has_value(), expanded);
    if (result.hook_output_text) {
      EXPECT_EQ(result.hook_output_text->y0, toggle->rect.y1);
    }
  }
}

TEST(ChangesPanel, HookOutputNamesTheFailingHookAndKeepsAllItsOutput) {
  std::string long_output;
  for (int i = 0; i < 30; ++i) long_output += "line " + std::to_string(i) + "\n";
  long_output += "\n\n";
  // The second run is the one named as stopped, so the title takes its name and exit status. Its
  // output ends in blank lines that the view drops, which is why three newlines are added back
  // before comparing.
  HookTranscript stopped{
      {{"pre-commit", 0, "fine\n", false}, {"commit-msg", 2, long_output, false}}, "commit-msg"};
  const auto view = hook_output_view(stopped);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->title, "commit-msg hook failed (exit status 2)");
  EXPECT_TRUE(view->failed);
  EXPECT_FALSE(view->expanded);
  EXPECT_EQ(view->output + "\n\n\n", long_output);
  EXPECT_EQ(view->line_count(), 30u);
  EXPECT_EQ(view->last_line(), "line 29");
  // Past its budget, a torrent keeps its last whole lines.
  std::string torrent;
  // Of a hundred thousand CRLF lines, the view keeps at most its byte budget. It starts on a whole
  // line, ends with the very last one, and has no carriage return left.
  for (int i = 0; i < 100'000; ++i) torrent += "row " + std::to_string(i) + "\r\n";
  const auto kept = hook_output_view({{{"pre-commit", 1, torrent, false}}, "pre-commit"});
  ASSERT_TRUE(kept);
  EXPECT_LE(kept->output.size(), HOOK_OUTPUT_KEPT_BYTES);
  EXPECT_TRUE(kept->output.starts_with("row ")) << kept->output.substr(0, 20);
  EXPECT_EQ(kept->last_line(), "row 99999");

  // A failing hook with no stopped name is reported as failing after the commit was made.
  HookTranscript after{{{"post-commit", 1, "cannot notify\n", false}}, std::nullopt};
  EXPECT_EQ(hook_output_view(after)->title,
            "post-commit hook failed (exit status 1); the commit was made");
  HookTranscript chatty{{{"pre-commit", 0, "checked 3 files\n", false}}, std::nullopt};
  // A successful hook with output still gets an unfailed, collapsed view with its trailing newline
  // trimmed.
  EXPECT_EQ(hook_output_view(chatty),
            (HookOutputView{"pre-commit hook output", "checked 3 files", false, false}));
  // A successful hook with no output gives no view at all.
  EXPECT_FALSE(hook_output_view(HookTranscript{{{"pre-commit", 0, "", false}}, std::nullopt}));
}

TEST(ChangesPanel, ATallerMessageFieldGrowsTheCommitAreaUpwards) {
  Canvas canvas(400, 800);
  RepoSnapshot snapshot;
  snapshot.staged = {file("README.md", ChangeArea::Staged, ChangeKind::Modified, 3, 1)};
  for (int i = 0; i < 40; ++i) {
    snapshot.unstaged.push_back(
        file("f" + std::to_string(i), ChangeArea::Unstaged, ChangeKind::Modified));
  }
  // A message field 60 taller than the minimum grows the commit area by 60: the field's top moves
  // up 60, its bottom stays at 720, and the list ends 60 higher.
  const double extra = 60;
  const auto result =
      draw(canvas, {snapshot, std::nullopt, 0, "a\nb\nc\nd\ne", MESSAGE_FIELD_MIN_HEIGHT + extra});
  EXPECT_EQ(commit_area_height(MESSAGE_FIELD_MIN_HEIGHT + extra), COMMIT_AREA_HEIGHT + extra);
  // A height below the minimum leaves the commit area at its base height.
  EXPECT_EQ(commit_area_height(20), COMMIT_AREA_HEIGHT);
  EXPECT_EQ(result.message_field, (Rect{12, 800 - 134 - extra, 308, 800 - 80}));
  EXPECT_EQ(result.list_area, (Rect{0, 56, 320, 800 - COMMIT_AREA_HEIGHT - extra}));
  // No row reaches into the commit area, however long the lists.
  for (const auto& c : result.controls) {
    if (c.kind == Kind::Open || c.kind == Kind::Toggle) {
      EXPECT_LE(c.rect.y1, result.list_area.y1);
    }
  }
}

TEST(ChangesPanel, PathFilterListsOnlyMatchingFilesKeepingTheirIndices) {
  Canvas canvas(400, 800);
  RepoSnapshot snapshot;
  snapshot.staged = {file("src/Render.cpp", ChangeArea::Staged, ChangeKind::Modified)};
  snapshot.unstaged = {file("README.md", ChangeArea::Unstaged, ChangeKind::Modified),
                       file("src/render/pass.cpp", ChangeArea::Unstaged, ChangeKind::Modified)};
  // The filter "RENDER" matches "src/Render.cpp" and "src/render/pass.cpp" regardless of case, but
  // not README.md. The matching files keep their indices in the full lists, so the unstaged one is
  // index 1.
  const auto result =
      draw(canvas, {snapshot, std::nullopt, 0, "", MESSAGE_FIELD_MIN_HEIGHT, "RENDER"});
  std::vector<std::pair<ChangeArea, std::size_t>> opened;
  for (const auto& c : result.controls) {
    if (c.kind == Kind::Open) opened.emplace_back(c.area, c.index);
  }
  EXPECT_EQ(opened, (std::vector<std::pair<ChangeArea, std::size_t>>{{ChangeArea::Staged, 0},
                                                                     {ChangeArea::Unstaged, 1}}));
}

TEST(ChangesPanel, SummaryLengthCountsTheFirstLinesCharacters) {
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"", 0},
      {"fix", 3},
      {"fix\nbody that is longer", 3},
      {"\nbody", 0},
      {"caf\u00e9 \u2014 ok", 9},
  };
  for (const auto& [message, length] : cases) EXPECT_EQ(summary_length(message), length) << message;
}

TEST(ChangesPanel, CommitMessageFromTheBoxSeparatesSummaryAndBody) {
  // A blank line is put after the summary only when the second line holds something other than
  // whitespace. Spaces around the summary and a single trailing newline are kept as typed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  Fix the thing  ", "  Fix the thing  "}, {"Fix\nbody", "Fix\n\nbody"},
      {"Fix\nbody\nmore", "Fix\n\nbody\nmore"},   {"Fix\n\nbody", "Fix\n\nbody"},
      {"Fix\n  \nbody", "Fix\n  \nbody"},         {"Fix\n", "Fix\n"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(commit_message_from_box(text), message);
}

TEST(ChangesPanel, ControlsOfRowsAndSections) {
  Canvas canvas(400, 800);
  RepoSnapshot snapshot;
  snapshot.staged = {file("README.md", ChangeArea::Staged, ChangeKind::Modified, 3, 1)};
  snapshot.unstaged = {file("src/a.rs", ChangeArea::Unstaged, ChangeKind::Modified, 1, 0),
                       file("src/deep/b.rs", ChangeArea::Unstaged, ChangeKind::Deleted, 0, 9)};
  const auto result = draw(canvas, {snapshot, std::nullopt, 0, ""});
  const double top = PANEL.y0;
  // A header's button is as wide as its bold label plus 18 and ends at the panel's right edge.
  const double unstage_w = canvas.text().measure_weighted("Unstage all", 11, 1);
  const double stage_w = canvas.text().measure_weighted("Stage all", 11, 1);
  // Staged: header 30, one row, 8 after; Unstaged header at top + 68, rows at top + 98.
  std::vector<ChangesControl> expected = {
      {Kind::UnstageAll, ChangeArea::Staged, 0, {320 - unstage_w - 18, top, 320, top + 30}},
      {Kind::Toggle, ChangeArea::Staged, 0, {292, top + 34, 312, top + 56}},
      {Kind::Open, ChangeArea::Staged, 0, {0, top + 30, 290, top + 60}},
      {Kind::StageAll, ChangeArea::Unstaged, 0, {320 - stage_w - 18, top + 68, 320, top + 98}},
      {Kind::Toggle, ChangeArea::Unstaged, 0, {292, top + 102, 312, top + 124}},
      {Kind::Open, ChangeArea::Unstaged, 0, {0, top + 98, 290, top + 128}},
      {Kind::Toggle, ChangeArea::Unstaged, 1, {292, top + 132, 312, top + 154}},
      {Kind::Open, ChangeArea::Unstaged, 1, {0, top + 128, 290, top + 158}},
      {Kind::Message, ChangeArea::Staged, 0, {12, 800 - 134, 308, 800 - 80}},
  };
  const auto choices = choice_controls(canvas);
  expected.insert(expected.end(), choices.begin(), choices.end());
  EXPECT_EQ(result.controls, expected);
}

TEST(ChangesPanel, CommitButtonRules) {
  // The label names how many files are staged, singular for one.
  EXPECT_EQ(commit_button_label(0), "Commit");
  EXPECT_EQ(commit_button_label(1), "Commit 1 file");
  EXPECT_EQ(commit_button_label(3), "Commit 3 files");

  Canvas canvas(400, 800);
  const auto theme = varo_ui::Theme::dark();
  RepoSnapshot one;
  one.staged = {file("a", ChangeArea::Staged, ChangeKind::Added)};
  const auto has_commit = [](const ChangesPanelResult& r) {
    return std::any_of(r.controls.begin(), r.controls.end(),
                       [](const ChangesControl& c) { return c.kind == Kind::Commit; });
  };
  // A message of only spaces and tabs gives no Commit. The sampled spot keeps the raised surface
  // colour instead of the accent.
  auto result = draw(canvas, {one, std::nullopt, 0, "   \t "}, theme);
  EXPECT_FALSE(has_commit(result));
  EXPECT_TRUE(testing::near(canvas.at(320 - 148, 800 - 40), panel::raised_surface(theme)));

  RepoSnapshot three;
  for (const char* p : {"a", "b", "c"}) {
    three.staged.push_back(file(p, ChangeArea::Staged, ChangeKind::Added));
  }
  result = draw(canvas, {three, std::nullopt, 0, " Fix the parser "}, theme);
  ASSERT_EQ(result.controls.back().kind, Kind::Commit);
  // The Commit button spans x 170 to 308 and y 758 to 788, so the sample at (172, 760) lies inside
  // it.
  EXPECT_EQ(result.controls.back().rect, (Rect{170, 758, 308, 788}));
  EXPECT_TRUE(testing::near(canvas.at(320 - 148, 800 - 40), theme.accent));

  RepoSnapshot none;
  // Nothing staged means no Commit, even with a message.
  result = draw(canvas, {none, std::nullopt, 0, "message"}, theme);
  EXPECT_FALSE(has_commit(result));
}

TEST(ChangesPanel, SelectionHighlightsOnlyItsOwnArea) {
  Canvas canvas(400, 800);
  const auto theme = varo_ui::Theme::dark();
  RepoSnapshot snapshot;
  for (const char* p : {"s0", "s1", "s2"}) {
    snapshot.staged.push_back(file(p, ChangeArea::Staged, ChangeKind::Added));
  }
  for (const char* p : {"u0", "u1", "u2"}) {
    snapshot.unstaged.push_back(file(p, ChangeArea::Unstaged, ChangeKind::Modified));
  }
  const auto result =
      draw(canvas, {snapshot, ChangeSelection{ChangeArea::Unstaged, 2}, 0, ""}, theme);
  for (const ChangesControl& c : result.controls) {
    if (c.kind != Kind::Open) continue;
    // Only the selected row has the accent at its left edge and the raised surface 200 pixels in.
    // A row with the same index in the staged area stays plain.
    const bool selected = c.area == ChangeArea::Unstaged && c.index == 2;
    EXPECT_EQ(testing::near(canvas.at(c.rect.x0 + 1, c.rect.y0 + 15), theme.accent), selected)
        << c.index;
    EXPECT_EQ(
        testing::near(canvas.at(c.rect.x0 + 200, c.rect.y0 + 2), panel::raised_surface(theme)),
        selected)
        << c.index;
  }
}

TEST(ChangesPanel, ScrolledPastTheContentLeavesTheListEmptyAndTheCommitAreaInPlace) {
  Canvas canvas(400, 800);
  const auto theme = varo_ui::Theme::dark();
  const RepoSnapshot snapshot = sample_snapshot();
  // Scrolled 5000 down, past all content, each row still yields controls but with empty rects. The
  // whole list area is filled with the sidebar background, and the message field stays at 666 to
  // 720.
  const auto result = draw(canvas, {snapshot, std::nullopt, 5000, "msg"}, theme);
  const Rect list{PANEL.x0, PANEL.y0, PANEL.x1, PANEL.y1 - COMMIT_AREA_HEIGHT};
  // Every row still yields its controls, but none of them can be hit.
  std::size_t rows = 0;
  for (const ChangesControl& c : result.controls) {
    if (c.kind == Kind::Open) ++rows;
    if (c.kind == Kind::Open || c.kind == Kind::Toggle || c.kind == Kind::StageAll ||
        c.kind == Kind::UnstageAll) {
      EXPECT_TRUE(c.rect.empty());
    }
  }
  EXPECT_EQ(rows, snapshot.staged.size() + snapshot.unstaged.size() + snapshot.untracked.size());
  EXPECT_EQ(canvas.count_near(list, theme.sidebar_background, 0.001),
            static_cast<int>(list.width() * list.height()));
  EXPECT_EQ(result.message_field, (Rect{12, 666, 308, 720}));
}

TEST(ChangesPanel, RowsUnderTheCommitAreaCannotTakeItsClicks) {
  Canvas canvas(400, 800);
  RepoSnapshot snapshot;
  for (int i = 0; i < 40; ++i) {
    snapshot.unstaged.push_back(
        file("f" + std::to_string(i), ChangeArea::Unstaged, ChangeKind::Modified));
  }
  const auto result = draw(canvas, {snapshot, std::nullopt, 0, ""});
  // Forty rows reach under the commit area, and (100, 700) lies in the message field. The first
  // control containing that point must be the field, so no row's rect reaches it.
  const varo_ui::Point in_field{100, 700};
  const auto hit = std::find_if(result.controls.begin(), result.controls.end(),
                                [&](const ChangesControl& c) { return c.rect.contains(in_field); });
  ASSERT_NE(hit, result.controls.end());
  EXPECT_EQ(hit->kind, Kind::Message);
}

// A rename row names both ends, the old one first; it keeps the row's two controls.
TEST(ChangesPanel, RenameRowShowsOldAndNewNames) {
  ChangedFile renamed = file("src/new.c", ChangeArea::Staged, ChangeKind::Renamed, 1, 1);
  renamed.old_path = "lib/old.c";
  // A rename shows the old path, an arrow and the new path. Any other change shows only its path,
  // and a rename's badge is "R".
  EXPECT_EQ(rename_label(renamed), "lib/old.c \u2192 src/new.c");
  EXPECT_EQ(rename_label(file("a.txt", ChangeArea::Staged, ChangeKind::Added)), "a.txt");
  EXPECT_STREQ(change_kind_badge(renamed.kind), "R");

  Canvas canvas(400, 800);
  RepoSnapshot snapshot;
  snapshot.staged.push_back(renamed);
  const auto result = draw(canvas, {snapshot, std::nullopt, 0, ""});
  std::size_t row_controls = 0;
  for (const auto& c : result.controls) {
    if (c.kind == Kind::Toggle || c.kind == Kind::Open) ++row_controls;
  }
  // The longer label does not add controls: the rename row keeps just its Toggle and Open.
  EXPECT_EQ(row_controls, 2u);
}

TEST(ChangesPanel, IdentityLineAndAvatarWithoutAName) {
  Canvas canvas(400, 800);
  const auto theme = varo_ui::Theme::dark();
  RepoSnapshot snapshot;
  draw(canvas, {snapshot, std::nullopt, 0, ""}, theme);
  // The avatar's circle is drawn at (12, y1 - 166), 22 across.
  const varo_ui::Color ring = canvas.at(12 + 11, 800 - 166 + 2);
  // The sample point, 11 in and 2 down on the circle, must have the colour given for an empty
  // name. The secondary-text pixels to its right show the identity line drawn beside it.
  EXPECT_TRUE(testing::near(ring, panel::avatar_colour(theme, "")));
  EXPECT_GT(canvas.count_near({42, 800 - 162, 200, 800 - 146}, theme.secondary_text, 0.1), 5);
}

}  // namespace
}  // namespace git_client
