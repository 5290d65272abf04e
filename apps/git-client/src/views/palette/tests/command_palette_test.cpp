/*
 * Tests the command palette through its event interface. Each Harness opens the palette over a
 * resource tree built from a small snapshot: one staged file, one untracked file and branches main
 * and topic. The tests send keys, committed text, wheel and pointer events, then check the mode,
 * list, selection and the request handed back to run. Since no frame is drawn, pointer tests set
 * the palette's hits directly.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "resources/resource_registry.hpp"
#include "varo_ui/app.hpp"
#include "views/palette/command_palette.hpp"

namespace git_client {
namespace {

using varo_ui::Key;
using varo_ui::KeyPressed;

// The counts and positions the tests check follow from this exact content: two changed files and
// two branches.
RepoSnapshot snapshot() {
  RepoSnapshot s;
  s.name = "project";
  ChangedFile staged;
  staged.path = "src/a.c";
  staged.additions = 1;
  staged.area = ChangeArea::Staged;
  ChangedFile untracked;
  untracked.path = "notes.txt";
  untracked.additions = 1;
  untracked.area = ChangeArea::Untracked;
  untracked.kind = ChangeKind::Untracked;
  s.staged = {staged};
  s.untracked = {untracked};
  s.branches = {{"main", "", std::nullopt, 0, 0, true, false},
                {"topic", "", std::nullopt, 0, 0, false, false}};
  return s;
}

struct Harness {
  varo_ui::app::App app{"test"};
  varo_ui::MemoryClipboard clipboard;
  varo_ui::EventContext context{app, clipboard};
  CommandPalette palette;

  Harness() { palette.open(build_resource_tree(snapshot(), ViewSettings{}, "/p")); }

  // Every event must be reported handled; run holds a request only when the event starts one.
  std::optional<PaletteRequest> send(const varo_ui::Event& event) {
    std::optional<PaletteRequest> run;
    EXPECT_TRUE(palette.handle_event(event, context, run));
    return run;
  }
  std::optional<PaletteRequest> key(Key k) { return send(KeyPressed{k, 0, {}, false}); }
  void type(const std::string& text) { send(varo_ui::TextCommitted{text}); }
  // Maps the selected position through visible into entries, as the palette's own drawing does.
  const PaletteEntry& selected() const {
    return palette.entries()[palette.visible()[palette.selected()]];
  }
};

// Returns an empty string when building fails, after the expectation has recorded the failure.
std::string arguments(const PaletteRequest& request) {
  auto built = request.spec.build(request.args);
  EXPECT_TRUE(built);
  return built ? built->arguments : std::string();
}

TEST(CommandPalette, ListsEveryActionOfTheTreeInOrder) {
  Harness h;
  ASSERT_TRUE(h.palette.is_open());
  EXPECT_EQ(h.palette.mode(), CommandPalette::Mode::Browse);
  // 14 of the repository, open + unstage, open + stage + discard, checkout + checkout detached +
  // delete + merge + merge commit + rebase onto topic.
  ASSERT_EQ(h.palette.visible().size(), 25u);
  EXPECT_EQ(h.selected().spec.id(), "diff-layout");
  // Position 14 is the first after the 14 repository actions: the staged file's entry, whose
  // search text is its label followed by its resource label.
  EXPECT_EQ(h.palette.entries()[14].resource_label, "src/a.c \u2014 staged");
  EXPECT_EQ(h.palette.entries()[14].search_text, "Open diff src/a.c \u2014 staged");
}

TEST(CommandPalette, EntriesCarryTheWindowsKeys) {
  Harness h;
  std::vector<std::pair<std::string, std::string>> keyed;
  for (const PaletteEntry& entry : h.palette.entries()) {
    if (!entry.shortcut.empty()) keyed.emplace_back(entry.spec.id(), entry.shortcut);
  }
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"diff-layout", "D"},   {"show-changes", "1"},    {"show-history", "2"},
      {"show-branches", "3"}, {"commit", "Ctrl+Enter"}, {"unstage", "Space"},
      {"stage", "Space"}};
  EXPECT_EQ(keyed, expected);
}

TEST(CommandPalette, TypingFiltersAndEnterRunsAFixedAction) {
  Harness h;
  // Both words must match; stage-all ranks first among the entries that do.
  h.type("stage al");
  ASSERT_FALSE(h.palette.visible().empty());
  EXPECT_EQ(h.selected().spec.id(), "stage-all");
  auto run = h.key(Key::Enter);
  ASSERT_TRUE(run);
  EXPECT_EQ(arguments(*run), "\"StageAll\"");

  Harness nothing;
  nothing.type("zzzz");
  EXPECT_TRUE(nothing.palette.visible().empty());
  // With nothing listed, Enter yields no request; four Backspaces then empty the query.
  EXPECT_FALSE(nothing.key(Key::Enter));
  nothing.key(Key::Backspace);
  nothing.key(Key::Backspace);
  nothing.key(Key::Backspace);
  nothing.key(Key::Backspace);
  EXPECT_EQ(nothing.palette.visible().size(), 25u) << "deleting the query lists everything again";
}

TEST(CommandPalette, ArrowsMoveTheSelectionWithinTheList) {
  Harness h;
  // Up at the first row stays at 0.
  h.key(Key::Up);
  EXPECT_EQ(h.palette.selected(), 0u);
  h.key(Key::Down);
  h.key(Key::Down);
  EXPECT_EQ(h.selected().spec.id(), "show-whitespace");
  // Three pages pass the end of 25 entries; the selection stops at the last.
  h.key(Key::PageDown);
  h.key(Key::PageDown);
  h.key(Key::PageDown);
  EXPECT_EQ(h.palette.selected(), h.palette.visible().size() - 1);
  h.palette.keep_selection_visible(10);
  EXPECT_EQ(h.palette.scroll(), h.palette.visible().size() - 10);
  h.send(varo_ui::WheelScrolled{{0, 0}, 0, -3, varo_ui::WheelUnit::Lines});
  EXPECT_EQ(h.palette.selected(), h.palette.visible().size() - 10);  // three rows a notch
  h.send(varo_ui::WheelScrolled{{0, 0}, 0, 5, varo_ui::WheelUnit::Pixels});
  // The test expects a 5-pixel downward scroll to move the selection one row further.
  EXPECT_EQ(h.palette.selected(), h.palette.visible().size() - 9);
}

TEST(CommandPalette, DraggingTheScrollbarScrollsAndTakesTheSelectionAlong) {
  Harness h;
  const std::size_t count = h.palette.visible().size();
  ASSERT_GT(count, 10u);
  // The list as drawn: ten rows of 32 pixels shown.
  h.palette.hits().panel = {0, 0, 400, 600};
  h.palette.hits().list = ScrollArea{{0, 100, 400, 420}, 32.0 * static_cast<double>(count), 0};
  const auto thumb = h.palette.hits().list->thumb();
  ASSERT_TRUE(thumb);
  const double x = (thumb->x0 + thumb->x1) / 2;
  h.send(varo_ui::PointerPressed{{x, thumb->y0 + 2}, varo_ui::PointerButton::Left, 1, {}});
  // Dragging far below the track clamps the scroll at count - 10, and the selection is kept within
  // the rows shown.
  h.send(varo_ui::PointerMoved{{x, thumb->y0 + 10000}});
  EXPECT_EQ(h.palette.scroll(), count - 10);
  EXPECT_GE(h.palette.selected(), count - 10);
  // A release inside the panel leaves the palette open and the scroll where the drag left it.
  h.send(varo_ui::PointerReleased{{x, thumb->y0 + 10000}, varo_ui::PointerButton::Left, {}});
  EXPECT_TRUE(h.palette.is_open());
  EXPECT_EQ(h.palette.scroll(), count - 10);
}

TEST(CommandPalette, AParameterizedActionAsksForItsText) {
  Harness h;
  h.type("commit");
  EXPECT_EQ(h.selected().spec.id(), "commit");
  // commit takes a parameter, so Enter opens the prompt instead of returning a request.
  EXPECT_FALSE(h.key(Key::Enter));
  ASSERT_EQ(h.palette.mode(), CommandPalette::Mode::Parameter);
  EXPECT_EQ(h.palette.parameter_input().label(), "Commit message");
  EXPECT_EQ(h.palette.parameter_input().placeholder(), "summary");
  EXPECT_TRUE(h.palette.parameter_input().focused());
  h.type("Fix the parser");
  EXPECT_EQ(h.palette.query(), "commit") << "the prompt, not the query, takes the text";
  auto run = h.key(Key::Enter);
  ASSERT_TRUE(run);
  EXPECT_EQ(nlohmann::json::parse(arguments(*run)),
            nlohmann::json::parse(R"({"Commit":{"message":"Fix the parser"}})"));
  EXPECT_EQ(run->spec.build(run->args)->operation_type, varo_actions::kMutation);
}

TEST(CommandPalette, EscapeGoesBackThenCloses) {
  Harness h;
  h.type("branch");
  // set_query replaces the typed "branch" outright.
  h.palette.set_query("create branch");
  h.key(Key::Enter);
  ASSERT_EQ(h.palette.mode(), CommandPalette::Mode::Parameter);
  h.type("feature/x");
  // The first Escape returns to Browse, keeping the query and clearing the prompt; the second
  // closes, after which Enter is reported unhandled.
  h.key(Key::Escape);
  EXPECT_EQ(h.palette.mode(), CommandPalette::Mode::Browse);
  EXPECT_EQ(h.palette.query(), "create branch");
  EXPECT_EQ(h.palette.parameter_input().text(), "");
  h.key(Key::Escape);
  EXPECT_FALSE(h.palette.is_open());
  std::optional<PaletteRequest> run;
  EXPECT_FALSE(h.palette.handle_event(KeyPressed{Key::Enter, 0, {}, false}, h.context, run));
}

TEST(CommandPalette, ADestructiveActionRunsOnlyAfterConfirmation) {
  Harness h;
  h.type("discard notes");
  EXPECT_EQ(h.selected().spec.id(), "discard");
  // discard is destructive, so Enter asks for confirmation and returns nothing.
  EXPECT_FALSE(h.key(Key::Enter));
  ASSERT_EQ(h.palette.mode(), CommandPalette::Mode::Confirm);
  EXPECT_EQ(h.palette.chosen()->resource_label, "notes.txt \u2014 untracked");
  h.key(Key::Escape);
  EXPECT_EQ(h.palette.mode(), CommandPalette::Mode::Browse);
  // The first Enter asks again for the still-selected entry; the second confirms and runs it.
  h.key(Key::Enter);
  auto run = h.key(Key::Enter);
  ASSERT_TRUE(run);
  EXPECT_EQ(nlohmann::json::parse(arguments(*run)),
            nlohmann::json::parse(R"({"DiscardFile":{"path":"notes.txt"}})"));
}

TEST(CommandPalette, PointerChoosesRowsConfirmsAndClosesOutside) {
  Harness h;
  h.type("delete topic");
  h.palette.hits().panel = {100, 100, 500, 400};
  h.palette.hits().rows = {{{104, 150, 496, 182}, 0}};
  // A press on row 0 chooses delete, which is destructive, so confirmation comes first and no
  // request is returned.
  EXPECT_FALSE(h.send(varo_ui::PointerPressed{{200, 160}, varo_ui::PointerButton::Left, 1, {}}));
  ASSERT_EQ(h.palette.mode(), CommandPalette::Mode::Confirm);
  h.palette.hits().confirm_button = varo_ui::Rect{400, 300, 490, 330};
  auto run = h.send(varo_ui::PointerPressed{{410, 310}, varo_ui::PointerButton::Left, 1, {}});
  ASSERT_TRUE(run);
  EXPECT_EQ(nlohmann::json::parse(arguments(*run)),
            nlohmann::json::parse(R"({"DeleteBranch":{"name":"topic"}})"));
  // A press outside the panel closes the palette.
  h.send(varo_ui::PointerPressed{{10, 10}, varo_ui::PointerButton::Left, 1, {}});
  EXPECT_FALSE(h.palette.is_open());
}

}  // namespace
}  // namespace git_client
