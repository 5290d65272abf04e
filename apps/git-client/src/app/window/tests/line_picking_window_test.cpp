// Picking lines of the diff with the pointer, in both layouts, over a real repository.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "app/window/window_texts.hpp"
#include "settings/view_settings.hpp"
#include "testing/temp_repo.hpp"
#include "window_test_support.hpp"

namespace git_client {
namespace {

using testing::centre;
using testing::WindowDriver;

// This builds one numbered line per value, so `numbered(3)` gives "1\n2\n3\n".
std::string numbered(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + "\n";
  return text;
}

// Lines 3-5 rewritten and line 30 rewritten: two hunks of three and one pairs.
std::string changed_file() {
  std::string text;
  for (int i = 1; i <= 40; ++i) {
    text += std::to_string(i) + ((i >= 3 && i <= 5) || i == 30 ? " new" : "") + "\n";
  }
  return text;
}

// The app is built from a snapshot loaded from the repository, and the driver then owns it. The
// layout is forced afterwards, so each test sees the layout it asked for.
std::unique_ptr<WindowDriver> window_on(const testing::TempRepo& repo, bool split) {
  auto snapshot = load_snapshot(repo.str());
  EXPECT_TRUE(snapshot);
  auto app = std::make_unique<GitClientApp>(std::move(*snapshot));
  app->set_repository_path(repo.str());
  auto window = std::make_unique<WindowDriver>(std::move(app));
  // "d" switches the layout as the user would, past the stored settings.
  if ((window->app().view_settings().diff_layout == DiffLayout::Split) != split) {
    window->key(varo_ui::Key::Character, U'd');
  }
  EXPECT_EQ(window->app().view_settings().diff_layout == DiffLayout::Split, split);
  return window;
}

// Where line `index` of the shown diff is drawn: the added side of the split layout for an
// added line, the removed side for the rest.
varo_ui::Point line_point(WindowDriver& window, std::size_t index, bool split) {
  const main_window::SelectedFile selected = main_window::selected_file(window.app());
  const varo_ui::Rect view = *window.memory().diff_view;
  // Row defaults to the diff index, which is correct for the unified layout with one row per diff
  // line.
  double row = static_cast<double>(index);
  double x = view.x0 + 200;
  if (split) {
    const auto rows = build_split_rows(*selected.diff);
    // The scan keeps the last split row whose left or right side holds the line.
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (rows[r].left == index || rows[r].right == index) row = static_cast<double>(r);
    }
    // Removed and context lines are hit 200 px into the view. Added lines in the split layout are
    // hit 150 px right of the middle, on the added side.
    if (selected.diff->lines[index].kind == DiffLineKind::Added) x = (view.x0 + view.x1) / 2 + 150;
  }
  const varo_ui::Point p{
      x, view.y0 - window.app().diff_scroll() + DIFF_ROW_HEIGHT * row + DIFF_ROW_HEIGHT / 2};
  return p;
}

// Added lines are matched by their new line number, and the other kinds by their old line number.
// The first match wins.
std::size_t index_of(WindowDriver& window, DiffLineKind kind, uint32_t number) {
  const main_window::SelectedFile selected = main_window::selected_file(window.app());
  const auto& lines = selected.diff->lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& n = kind == DiffLineKind::Added ? lines[i].new_line : lines[i].old_line;
    if (lines[i].kind == kind && n == number) return i;
  }
  // A miss records a failure but still returns 0, the diff's first line, so the test carries on.
  ADD_FAILURE() << "no such line";
  return 0;
}

void press(WindowDriver& window, varo_ui::Point p, varo_ui::Modifiers modifiers = {}) {
  // A move, then a press and a release at the same point, make one left click carrying the given
  // modifiers.
  window.send(varo_ui::PointerMoved{p});
  window.send(varo_ui::PointerPressed{p, varo_ui::PointerButton::Left, 1, modifiers});
  window.send(varo_ui::PointerReleased{p, varo_ui::PointerButton::Left, modifiers});
}

const HunkControl* button(WindowDriver& window, std::size_t hunk, HunkControlKind kind) {
  // Hunk controls come from the window memory the last frame recorded. A control that was not
  // drawn yields nullptr.
  for (const HunkControl& c : window.memory().hunk_controls) {
    if (c.hunk == hunk && c.kind == kind) return &c;
  }
  return nullptr;
}

std::string changed_lines(const testing::TempRepo& repo, bool staged) {
  // `-U0` drops context, and `--cached` compares the index with HEAD instead of the worktree with
  // the index.
  std::vector<std::string> args{"diff", "-U0"};
  if (staged) args.push_back("--cached");
  std::string out;
  std::istringstream in(repo.git(args));
  for (std::string line; std::getline(in, line);) {
    // Only +/- body lines are kept, without the file headers. Staging added 3, added 4 and removed
    // 3 therefore yields "-3\n+3 new\n+4 new\n".
    if ((line[0] == '+' || line[0] == '-') && !line.starts_with("+++") &&
        !line.starts_with("---")) {
      out += line + "\n";
    }
  }
  return out;
}

// The parameter is true for the split layout and false for the unified one.
class LinePicking : public ::testing::TestWithParam<bool> {
 protected:
  testing::WindowEnvironment environment_;
};

// The wrapped case uses only the split layout, so it is not parameterized.
class LinePickingWrapped : public ::testing::Test {
 protected:
  testing::WindowEnvironment environment_;
};

// Click, Shift-click and a Ctrl-click pick lines; "Stage lines" stages those alone, and the
// file, still partly unstaged, stays selected.
TEST_P(LinePicking, ShiftAndCtrlClickPickLinesThatStageAlone) {
  const bool split = GetParam();
  testing::TempRepo repo;
  repo.commit_file("f.txt", numbered(40), "base");
  repo.write("f.txt", changed_file());
  auto window = window_on(repo, split);
  // The unstaged f.txt is the first change, and it is selected at start.
  ASSERT_EQ(window->app().selected_change(), (SelectedChange{ChangeArea::Unstaged, 0}));
  ASSERT_TRUE(button(*window, 0, HunkControlKind::StageToggle)) << "split: " << split;
  // Hunk 1 must have its own Discard control, so there are two hunks.
  ASSERT_TRUE(button(*window, 1, HunkControlKind::Discard));

  // A plain click picks added 3. Shift-click extends from there to added 4, and Ctrl-click adds
  // removed 3 without dropping the others.
  press(*window, line_point(*window, index_of(*window, DiffLineKind::Added, 3), split));
  press(*window, line_point(*window, index_of(*window, DiffLineKind::Added, 4), split),
        {.shift = true});
  press(*window, line_point(*window, index_of(*window, DiffLineKind::Removed, 3), split),
        {.ctrl = true});
  const auto& picker = window->memory().line_picker;
  EXPECT_TRUE(picker.picked(index_of(*window, DiffLineKind::Added, 3)));
  EXPECT_TRUE(picker.picked(index_of(*window, DiffLineKind::Added, 4)));
  EXPECT_TRUE(picker.picked(index_of(*window, DiffLineKind::Removed, 3)));
  // The Shift range runs from added 3 to added 4 only, so added 5 and removed 4 stay unpicked.
  // Hunk 1 has no picks at all.
  EXPECT_FALSE(picker.picked(index_of(*window, DiffLineKind::Added, 5)));
  EXPECT_FALSE(picker.picked(index_of(*window, DiffLineKind::Removed, 4)));
  EXPECT_FALSE(picker.any_in_hunk(*main_window::selected_file(window->app()).diff, 1));

  const HunkControl* stage = button(*window, 0, HunkControlKind::StageToggle);
  ASSERT_TRUE(stage);
  const double scroll = window->app().diff_scroll();
  // With picks present, hunk 0's stage toggle stages only the picked lines.
  window->click(centre(stage->rect).x, centre(stage->rect).y);
  window->app().settle();
  window->frame();
  EXPECT_EQ(window->app().status_message(), std::nullopt);
  EXPECT_EQ(changed_lines(repo, true), "-3\n+3 new\n+4 new\n");
  EXPECT_EQ(window->app().selected_change(), (SelectedChange{ChangeArea::Unstaged, 0}));
  // Scroll and selection are kept, and the picks are cleared once they have been staged.
  EXPECT_EQ(window->app().diff_scroll(), scroll);
  EXPECT_FALSE(window->memory().line_picker.any());
}

// Lines picked in two hunks: "Stage lines" on either stages all of them, none dropped.
TEST_P(LinePicking, PicksInTwoHunksStageTogether) {
  const bool split = GetParam();
  testing::TempRepo repo;
  repo.commit_file("f.txt", numbered(40), "base");
  repo.write("f.txt", changed_file());
  auto window = window_on(repo, split);
  press(*window, line_point(*window, index_of(*window, DiffLineKind::Added, 4), split));
  press(*window, line_point(*window, index_of(*window, DiffLineKind::Added, 30), split),
        {.ctrl = true});
  press(*window, line_point(*window, index_of(*window, DiffLineKind::Removed, 30), split),
        {.ctrl = true});
  const HunkControl* stage = button(*window, 0, HunkControlKind::StageToggle);
  ASSERT_TRUE(stage);
  window->click(centre(stage->rect).x, centre(stage->rect).y);
  window->app().settle();
  window->frame();
  EXPECT_EQ(window->app().status_message(), std::nullopt);
  EXPECT_EQ(changed_lines(repo, true), "+4 new\n-30\n+30 new\n");
  // The worktree copy is untouched, because staging lines changes only the index.
  EXPECT_EQ(repo.read("f.txt"), changed_file());
}

// Picked lines of the staged diff go back out alone; a press on a context line clears picks.
TEST_P(LinePicking, UnstageLinesAndDiscardLinesWithTwoClicks) {
  const bool split = GetParam();
  testing::TempRepo repo;
  repo.commit_file("f.txt", numbered(40), "base");
  repo.commit_file("g.txt", "g\n", "g");
  repo.write("f.txt", changed_file());
  // f.txt is fully staged while g.txt has only unstaged lines, so the staged f.txt is selected
  // first.
  repo.git({"add", "f.txt"});
  repo.write("g.txt", "g\nmore\nand more\n");
  auto window = window_on(repo, split);
  ASSERT_EQ(window->app().selected_change(), (SelectedChange{ChangeArea::Staged, 0}));

  press(*window, line_point(*window, index_of(*window, DiffLineKind::Added, 30), split));
  // Shift-click from added 30 to removed 30 picks both lines of hunk 1's pair.
  press(*window, line_point(*window, index_of(*window, DiffLineKind::Removed, 30), split),
        {.shift = true});
  const HunkControl* unstage = button(*window, 1, HunkControlKind::StageToggle);
  ASSERT_TRUE(unstage);
  // Unstaging hunk 1's picks leaves hunk 0's three pairs in the index.
  window->click(centre(unstage->rect).x, centre(unstage->rect).y);
  window->app().settle();
  window->frame();
  EXPECT_EQ(changed_lines(repo, true), "-3\n-4\n-5\n+3 new\n+4 new\n+5 new\n");

  // Discard one added line of g.txt: the first click arms, the second discards.
  const auto g = std::find_if(window->memory().changes_controls.begin(),
                              window->memory().changes_controls.end(), [](const auto& c) {
                                return c.kind == ChangesControlKind::Open &&
                                       c.area == ChangeArea::Unstaged && c.index == 1;
                              });
  ASSERT_NE(g, window->memory().changes_controls.end());
  window->click(centre(g->rect).x, centre(g->rect).y);
  ASSERT_EQ(main_window::selected_file(window->app()).file->path, "g.txt");
  press(*window, line_point(*window, index_of(*window, DiffLineKind::Added, 3), split));
  // Index 0 is the context line "g".
  press(*window, line_point(*window, 0, split));  // no changed line: the picks go
  EXPECT_FALSE(window->memory().line_picker.any());
  press(*window, line_point(*window, index_of(*window, DiffLineKind::Added, 3), split));
  const HunkControl* discard = button(*window, 0, HunkControlKind::Discard);
  ASSERT_TRUE(discard);
  const auto at = centre(discard->rect);
  window->click(at.x, at.y);
  // The first click only arms the discard, so the file on disk is unchanged.
  EXPECT_EQ(repo.read("g.txt"), "g\nmore\nand more\n");
  window->click(at.x, at.y);
  window->app().settle();
  window->frame();
  EXPECT_EQ(repo.read("g.txt"), "g\nmore\n");
}

// With long lines wrapped in the split layout, a press on any row of a wrapped pair picks the
// line its side shows there, rows below the pair are found where they are drawn, and
// "Stage lines" stages the picked lines alone.
TEST_F(LinePickingWrapped, PressOnAWrappedPairPicksThatSidesLine) {
  testing::TempRepo repo;
  const std::string long_line(300, 'o');
  repo.commit_file("w.txt", "1\n2\n" + long_line + "\n4\n5\n", "base");
  repo.write("w.txt", "1\n2\nnew\n4\n5 changed\n");
  auto window = window_on(repo, true);
  ViewSettings settings = window->app().view_settings();
  settings.wrap_lines = true;
  // The wrap setting is written through the store, as a settings change would be, and the next
  // frame lays out the wrapped rows.
  write_view_settings(window->state().store().edit(), settings);
  window->frame();
  const SplitWrapLayout& wrap = window->memory().split_wrap;
  const DiffModel& diff = *main_window::selected_file(window->app()).diff;
  ASSERT_TRUE(wrap.fits(diff));
  const std::size_t removed_long = index_of(*window, DiffLineKind::Removed, 3);
  const std::size_t added_new = index_of(*window, DiffLineKind::Added, 3);
  const std::size_t added_five = index_of(*window, DiffLineKind::Added, 5);
  const std::size_t pair = wrap.pair_of_line(removed_long);
  ASSERT_EQ(wrap.pair_of_line(added_new), pair);
  // The pair spans more than two rows because the long removed line wraps.
  ASSERT_GT(wrap.rows_of(pair), 2u);

  const varo_ui::Rect view = *window->memory().diff_view;
  const double middle = (view.x0 + view.x1) / 2;
  const auto row_y = [&](std::size_t row) {
    return view.y0 - window->app().diff_scroll() + DIFF_ROW_HEIGHT * static_cast<double>(row) +
           DIFF_ROW_HEIGHT / 2;
  };
  // This is the pair's last row. For example, a pair starting at row 2 with 4 rows ends at row 5.
  const std::size_t last_row = wrap.first_row(pair) + wrap.rows_of(pair) - 1;
  // The added side is one row high, but the pair's last row is still its line.
  press(*window, {middle + 150, row_y(last_row)});
  EXPECT_TRUE(window->memory().line_picker.picked(added_new));
  // A plain press on the removed side of the same row replaces the picks with the long removed
  // line.
  press(*window, {view.x0 + 200, row_y(last_row)});
  const auto& picker = window->memory().line_picker;
  EXPECT_TRUE(picker.picked(removed_long));
  EXPECT_FALSE(picker.picked(added_new));
  press(*window, {middle + 150, row_y(wrap.first_row(wrap.pair_of_line(added_five)))},
        {.ctrl = true});
  EXPECT_TRUE(picker.picked(added_five));
  EXPECT_FALSE(picker.picked(index_of(*window, DiffLineKind::Removed, 5)));

  const HunkControl* stage = button(*window, 0, HunkControlKind::StageToggle);
  ASSERT_TRUE(stage);
  window->click(centre(stage->rect).x, centre(stage->rect).y);
  window->app().settle();
  window->frame();
  EXPECT_EQ(window->app().status_message(), std::nullopt);
  // Only the picked lines are staged: the long removed line and "5 changed". The added "new" and
  // removed 5 stay out.
  EXPECT_EQ(changed_lines(repo, true), "-" + long_line + "\n+5 changed\n");
}

// `Bool()` runs each test with false and with true, and the suite names those runs Unified and
// Split.
INSTANTIATE_TEST_SUITE_P(Layouts, LinePicking, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Split" : "Unified"; });

}  // namespace
}  // namespace git_client
