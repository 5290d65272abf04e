/*
 * Tests the text field in two ways. Most tests feed key, text and pre-edit events through apply()
 * into a fresh TextInput with its own App, MemoryClipboard and EventContext, then check text,
 * caret, selection and clipboard. Other tests use FrameHarness roots that draw the field, so caret
 * position, input-method area, pointer placement, scrolling and multi-line growth can be measured.
 * Table cases list a starting text, the steps and the expected end state. Caret and selection are
 * byte offsets into UTF-8 text, and a selection is an ordered (start, end) pair.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "lambda_root.hpp"
#include "varo_ui/app.hpp"
#include "varo_ui/frame_harness.hpp"
#include "varo_ui/text_input.hpp"

namespace varo_ui {
namespace {

// One step of a key sequence: a key with modifiers, or text, or a pre-edit.
struct Step {
  // Kind picks which event apply() sends; each other field is read only for the kind that uses it.
  enum class Kind { Key, Text, Preedit } kind = Kind::Key;
  Key key = Key::Unknown;
  char32_t character = 0;
  Modifiers mods;
  std::string text;

  // The factories fill the fields in declaration order. k() is for named keys. ch() is for
  // character keys with modifiers such as Ctrl+A, because a plain character key changes nothing
  // and text arrives as committed text instead.
  static Step k(Key key, Modifiers mods = {}) { return {Kind::Key, key, 0, mods, {}}; }
  static Step ch(char32_t c, Modifiers mods) { return {Kind::Key, Key::Character, c, mods, {}}; }
  static Step t(std::string text) { return {Kind::Text, Key::Unknown, 0, {}, std::move(text)}; }
  static Step pre(std::string text) {
    return {Kind::Preedit, Key::Unknown, 0, {}, std::move(text)};
  }
};

// Modifiers are built positionally; kCtrlShift sets the first two flags, the ones that kShift and
// kCtrl set one at a time.
constexpr Modifiers kShift{true, false, false, false};
constexpr Modifiers kCtrl{false, true, false, false};
constexpr Modifiers kCtrlShift{true, true, false, false};

// The expected state after all steps. An empty selection means none, and clipboard defaults to
// empty, so cases that never copy also check that nothing reached the clipboard.
struct Case {
  const char* name;
  std::string initial;
  std::vector<Step> steps;
  std::string text;
  std::size_t caret;
  std::optional<std::pair<std::size_t, std::size_t>> selection;
  std::string clipboard = {};
};

// Turns a step into the event a platform would deliver. A pre-edit puts its cursor at the end of
// the pre-edit text, counted in bytes.
void apply(TextInput& input, EventContext& ctx, const Step& s) {
  switch (s.kind) {
    case Step::Kind::Key:
      input.handle_event(KeyPressed{s.key, s.character, s.mods, false}, ctx);
      break;
    case Step::Kind::Text:
      input.handle_event(TextCommitted{s.text}, ctx);
      break;
    case Step::Kind::Preedit:
      input.handle_event(PreeditChanged{s.text, s.text.size()}, ctx);
      break;
  }
}

using Sel = std::pair<std::size_t, std::size_t>;

TEST(TextInput, EditingKeySequences) {
  // Word moves in "fix the bug": Ctrl+Left from 11 stops at 8, the start of "bug", and then at 4.
  // Ctrl+Right from 0 stops at 3 and then at 7, skipping the blank. Ctrl+Backspace removes "bug"
  // and leaves "fix the " with the caret at 8. Offsets count bytes: in "aé" Left from 3 lands on
  // 1, in "x€" one Backspace removes all three bytes of the euro sign, and "abä" ends at 4 because
  // ä takes two bytes.
  const std::vector<Case> cases = {
      {"typing appends", "", {Step::t("ab"), Step::t("c")}, "abc", 3, std::nullopt},
      {"left then insert", "abc", {Step::k(Key::Left), Step::t("X")}, "abXc", 3, std::nullopt},
      {"left stops at start", "a", {Step::k(Key::Left), Step::k(Key::Left)}, "a", 0, std::nullopt},
      {"right stops at end", "a", {Step::k(Key::Right)}, "a", 1, std::nullopt},
      {"backspace", "abc", {Step::k(Key::Backspace)}, "ab", 2, std::nullopt},
      {"backspace at start",
       "abc",
       {Step::k(Key::Home), Step::k(Key::Backspace)},
       "abc",
       0,
       std::nullopt},
      {"delete forward", "abc", {Step::k(Key::Home), Step::k(Key::Delete)}, "bc", 0, std::nullopt},
      {"multi-byte characters move whole",
       "aé",
       {Step::k(Key::Left), Step::k(Key::Backspace)},
       "é",
       0,
       std::nullopt},
      {"backspace removes a whole character",
       "x€",
       {Step::k(Key::Backspace)},
       "x",
       1,
       std::nullopt},
      {"home and end",
       "hello",
       {Step::k(Key::Home), Step::t(">"), Step::k(Key::End), Step::t("<")},
       ">hello<",
       7,
       std::nullopt},
      {"ctrl left jumps words",
       "fix the bug",
       {Step::k(Key::Left, kCtrl)},
       "fix the bug",
       8,
       std::nullopt},
      {"ctrl left twice",
       "fix the bug",
       {Step::k(Key::Left, kCtrl), Step::k(Key::Left, kCtrl)},
       "fix the bug",
       4,
       std::nullopt},
      {"ctrl right from start",
       "fix the bug",
       {Step::k(Key::Home), Step::k(Key::Right, kCtrl)},
       "fix the bug",
       3,
       std::nullopt},
      {"ctrl right skips blanks",
       "fix the bug",
       {Step::k(Key::Home), Step::k(Key::Right, kCtrl), Step::k(Key::Right, kCtrl)},
       "fix the bug",
       7,
       std::nullopt},
      {"ctrl backspace deletes a word",
       "fix the bug",
       {Step::k(Key::Backspace, kCtrl)},
       "fix the ",
       8,
       std::nullopt},
      {"ctrl delete deletes a word",
       "fix the bug",
       {Step::k(Key::Home), Step::k(Key::Delete, kCtrl)},
       " the bug",
       0,
       std::nullopt},
      {"path words stop at slashes",
       "src/app/main.cpp",
       {Step::k(Key::Left, kCtrl), Step::k(Key::Left, kCtrl)},
       "src/app/main.cpp",
       8,
       std::nullopt},
      {"shift extends",
       "abc",
       {Step::k(Key::Left, kShift), Step::k(Key::Left, kShift)},
       "abc",
       1,
       Sel{1, 3}},
      {"ctrl shift selects a word",
       "fix the bug",
       {Step::k(Key::Left, kCtrlShift)},
       "fix the bug",
       8,
       Sel{8, 11}},
      {"left collapses a selection to its start",
       "abc",
       {Step::k(Key::Left, kShift), Step::k(Key::Left, kShift), Step::k(Key::Left)},
       "abc",
       1,
       std::nullopt},
      {"right collapses a selection to its end",
       "abc",
       {Step::k(Key::Home), Step::k(Key::Right, kShift), Step::k(Key::Right)},
       "abc",
       1,
       std::nullopt},
      {"typing replaces the selection",
       "abc",
       {Step::k(Key::Home, kShift), Step::t("Z")},
       "Z",
       1,
       std::nullopt},
      {"backspace deletes the selection",
       "abcd",
       {Step::k(Key::Left), Step::k(Key::Left, kShift), Step::k(Key::Backspace)},
       "abd",
       2,
       std::nullopt},
      {"select all", "abc", {Step::ch(U'a', kCtrl)}, "abc", 3, Sel{0, 3}},
      {"select all then type", "abc", {Step::ch(U'a', kCtrl), Step::t("x")}, "x", 1, std::nullopt},
      {"copy keeps text",
       "abc",
       {Step::k(Key::Left, kShift), Step::ch(U'c', kCtrl)},
       "abc",
       2,
       Sel{2, 3},
       "c"},
      {"cut removes",
       "abc",
       {Step::k(Key::Home), Step::k(Key::Right, kShift), Step::ch(U'x', kCtrl)},
       "bc",
       0,
       std::nullopt,
       "a"},
      {"cut then paste twice",
       "abc",
       {Step::ch(U'a', kCtrl), Step::ch(U'x', kCtrl), Step::ch(U'v', kCtrl), Step::ch(U'v', kCtrl)},
       "abcabc",
       6,
       std::nullopt,
       "abc"},
      {"shift delete cuts",
       "abc",
       {Step::k(Key::Left, kShift), Step::k(Key::Delete, kShift)},
       "ab",
       2,
       std::nullopt,
       "c"},
      {"plain characters are left to text input", "", {Step::ch(U'd', {})}, "", 0, std::nullopt},
      {"pre-edit is not text yet", "ab", {Step::pre("ä")}, "ab", 2, std::nullopt},
      {"committing ends the pre-edit",
       "ab",
       {Step::pre("a"), Step::t("ä")},
       "abä",
       4,
       std::nullopt},
  };
  // Each case gets a new field, app and clipboard, so no text, undo history or clipboard content
  // carries over from one case to the next.
  for (const Case& c : cases) {
    TextInput input = TextInput::local();
    if (std::string_view(c.name).starts_with("path")) input.with_kind(InputKind::Path);
    input.set_text(c.initial);
    input.set_focused(true);
    app::App app;
    MemoryClipboard clipboard;
    // Copy, cut and paste go through the clipboard held by this context, so the case can read the
    // result from clipboard afterwards.
    EventContext ctx{app, clipboard};
    for (const Step& s : c.steps) apply(input, ctx, s);
    // The case name is streamed into each failure message so that a broken row can be found in the
    // table.
    EXPECT_EQ(input.text(), c.text) << c.name;
    EXPECT_EQ(input.caret(), c.caret) << c.name;
    EXPECT_EQ(input.selection(), c.selection) << c.name;
    EXPECT_EQ(clipboard.text(), c.clipboard) << c.name;
  }
}

// The same per-case loop as above, shared by the later tables; multiline asks for a six-line field
// before the initial text is set.
void run_cases(const std::vector<Case>& cases, bool multiline) {
  for (const Case& c : cases) {
    TextInput input = TextInput::local();
    if (multiline) input.with_multiline(6);
    input.set_text(c.initial);
    input.set_focused(true);
    app::App app;
    MemoryClipboard clipboard;
    EventContext ctx{app, clipboard};
    for (const Step& s : c.steps) apply(input, ctx, s);
    EXPECT_EQ(input.text(), c.text) << c.name;
    EXPECT_EQ(input.caret(), c.caret) << c.name;
    EXPECT_EQ(input.selection(), c.selection) << c.name;
    EXPECT_EQ(clipboard.text(), c.clipboard) << c.name;
  }
}

// Ctrl+Z undoes and Ctrl+Shift+Z redoes; Ctrl+Y is a second redo key, checked in its own case.
const Step kUndo = Step::ch(U'z', kCtrl);
const Step kRedo = Step::ch(U'z', kCtrlShift);

// Runs of typing, Backspace or Delete merge into one undo step. A space, a caret move, a paste or
// a word deletion starts a new step, and any new edit after an undo drops the redo.
TEST(TextInput, UndoAndRedoGroupRunsOfTyping) {
  // Example: f, i, x, space, i, t and then one undo removes only " it", leaving "fix" at 3. "one"
  // then " two" are two steps, so two undos empty the field and one redo restores "one". Two
  // pastes of "ab" after "ab" are separate steps, so one undo leaves "abab".
  run_cases(
      {
          {"undo a typed run", "", {Step::t("a"), Step::t("b"), Step::t("c"), kUndo}, "", 0, {}},
          {"a space starts a new step",
           "",
           {Step::t("f"), Step::t("i"), Step::t("x"), Step::t(" "), Step::t("i"), Step::t("t"),
            kUndo},
           "fix",
           3,
           {}},
          {"redo", "", {Step::t("ab"), kUndo, kRedo}, "ab", 2, {}},
          {"ctrl y redoes", "", {Step::t("ab"), kUndo, Step::ch(U'y', kCtrl)}, "ab", 2, {}},
          {"undo twice then redo once",
           "",
           {Step::t("one"), Step::t(" two"), kUndo, kUndo, kRedo},
           "one",
           3,
           {}},
          {"a run of backspaces undoes as one",
           "abc",
           {Step::k(Key::Backspace), Step::k(Key::Backspace), kUndo},
           "abc",
           3,
           {}},
          {"a run of deletes undoes as one",
           "abc",
           {Step::k(Key::Home), Step::k(Key::Delete), Step::k(Key::Delete), kUndo},
           "abc",
           0,
           {}},
          {"typing after an undo drops the redo",
           "",
           {Step::t("a"), kUndo, Step::t("b"), kRedo},
           "b",
           1,
           {}},
          {"undo brings back a replaced selection",
           "hello",
           {Step::ch(U'a', kCtrl), Step::t("x"), kUndo},
           "hello",
           5,
           Sel{0, 5}},
          {"a caret move ends a run",
           "",
           {Step::t("ab"), Step::k(Key::Left), Step::t("c"), kUndo},
           "ab",
           1,
           {}},
          {"cut undoes",
           "abc",
           {Step::ch(U'a', kCtrl), Step::ch(U'x', kCtrl), kUndo},
           "abc",
           3,
           Sel{0, 3},
           "abc"},
          {"paste undoes as one step",
           "ab",
           {Step::ch(U'a', kCtrl), Step::ch(U'c', kCtrl), Step::k(Key::End), Step::ch(U'v', kCtrl),
            Step::ch(U'v', kCtrl), kUndo},
           "abab",
           4,
           {},
           "ab"},
          {"ctrl backspace is a step of its own",
           "fix the bug",
           {Step::k(Key::Backspace), Step::k(Key::Backspace, kCtrl), kUndo},
           "fix the bu",
           10,
           {}},
          {"nothing to undo", "abc", {kUndo, kRedo}, "abc", 3, {}},
      },
      false);
}

// Up and Down keep the byte column within lines. In "abc\nde" the caret starts at 6, which is
// column 2 of the second line. Up puts it at 2, Left makes it 1, and Down lands at 4 + 1 = 5.
TEST(TextInput, MultiLineKeySequences) {
  // Home and End act on the current line. From 6, Home gives 4, typing ">" makes the caret 5, Up
  // moves to column 1 at offset 1, End goes to 3, and typing "<" leaves "abc<\n>de" with the caret
  // at 4. Up on the first line and Down on the last line go to the text's ends.
  run_cases(
      {
          {"shift enter breaks the line",
           "",
           {Step::t("fix"), Step::k(Key::Enter, kShift), Step::t("body")},
           "fix\nbody",
           8,
           {}},
          {"shift enter replaces the selection",
           "ab",
           {Step::k(Key::Left, kShift), Step::k(Key::Enter, kShift)},
           "a\n",
           2,
           {}},
          {"up keeps the column", "abc\nde", {Step::k(Key::Up)}, "abc\nde", 2, {}},
          {"down keeps the column",
           "abc\nde",
           {Step::k(Key::Up), Step::k(Key::Left), Step::k(Key::Down)},
           "abc\nde",
           5,
           {}},
          {"up on the first line goes to the start", "abc", {Step::k(Key::Up)}, "abc", 0, {}},
          {"down on the last line goes to the end",
           "abc\nde",
           {Step::k(Key::Home), Step::k(Key::Down)},
           "abc\nde",
           6,
           {}},
          {"home and end stay on the line",
           "abc\nde",
           {Step::k(Key::Home), Step::t(">"), Step::k(Key::Up), Step::k(Key::End), Step::t("<")},
           "abc<\n>de",
           4,
           {}},
          {"ctrl home goes to the text start",
           "abc\nde",
           {Step::k(Key::Home, kCtrl)},
           "abc\nde",
           0,
           {}},
          {"shift up selects", "abc\nde", {Step::k(Key::Up, kShift)}, "abc\nde", 2, Sel{2, 6}},
          {"pasted line breaks are kept",
           "x\ny",
           {Step::ch(U'a', kCtrl), Step::ch(U'c', kCtrl), Step::k(Key::Right),
            Step::ch(U'v', kCtrl)},
           "x\nyx\ny",
           6,
           {},
           "x\ny"},
          {"backspace joins lines",
           "a\nb",
           {Step::k(Key::Left), Step::k(Key::Backspace)},
           "ab",
           1,
           {}},
          {"undo a line break",
           "",
           {Step::t("fix"), Step::k(Key::Enter, kShift), Step::t("b"), kUndo, kUndo},
           "fix",
           3,
           {}},
      },
      true);
}

TEST(TextInput, EnterAloneOrWithCtrlIsLeftToTheOwnerOfAMultiLineField) {
  TextInput input = TextInput::local().with_multiline(6);
  input.set_focused(true);
  app::App app;
  MemoryClipboard clipboard;
  EventContext ctx{app, clipboard};
  input.set_text("summary");
  // A false return means the field did not take the key, so its owner can act on plain or Ctrl
  // Enter while the text stays unchanged.
  EXPECT_FALSE(input.handle_event(KeyPressed{Key::Enter, 0, {}, false}, ctx));
  EXPECT_FALSE(input.handle_event(KeyPressed{Key::Enter, 0, kCtrl, false}, ctx));
  EXPECT_FALSE(input.handle_event(KeyPressed{Key::Enter, 0, kCtrlShift, false}, ctx));
  EXPECT_EQ(input.text(), "summary");
  // A single-line field leaves Shift+Enter to its owner too.
  TextInput single = TextInput::local();
  single.set_focused(true);
  // On a single-line field Shift+Enter is declined as well and inserts no break.
  EXPECT_FALSE(single.handle_event(KeyPressed{Key::Enter, 0, kShift, false}, ctx));
  EXPECT_EQ(single.text(), "");
}

TEST(TextInput, IgnoresKeysWithoutFocusAndLeavesNavigationToTheOwner) {
  TextInput input = TextInput::local();
  app::App app;
  MemoryClipboard clipboard;
  EventContext ctx{app, clipboard};
  // Committed text is refused while the field is unfocused.
  EXPECT_FALSE(input.handle_event(TextCommitted{"x"}, ctx));
  EXPECT_EQ(input.text(), "");
  input.set_focused(true);
  for (Key k : {Key::Enter, Key::Escape, Key::Tab, Key::Up, Key::Down}) {
    EXPECT_FALSE(input.handle_event(KeyPressed{k, 0, {}, false}, ctx));
  }
  // A plain character key is declined because characters reach the field only as TextCommitted.
  EXPECT_FALSE(input.handle_event(KeyPressed{Key::Character, U'1', {}, false}, ctx));
}

TEST(TextInput, PasswordHidesTextAndRefusesCopy) {
  TextInput input = TextInput::local().with_kind(4);
  input.set_text("secret");
  input.set_focused(true);
  app::App app;
  MemoryClipboard clipboard;
  EventContext ctx{app, clipboard};
  // Select all works on a hidden field; the copy and cut that follow must leave the clipboard
  // empty and the text whole.
  input.handle_event(KeyPressed{Key::Character, U'a', kCtrl, false}, ctx);
  input.handle_event(KeyPressed{Key::Character, U'c', kCtrl, false}, ctx);
  input.handle_event(KeyPressed{Key::Character, U'x', kCtrl, false}, ctx);
  EXPECT_EQ(clipboard.text(), "");
  EXPECT_EQ(input.text(), "secret");
  // The accessibility value is blank, so the hidden text is not exposed through the accessibility
  // node.
  EXPECT_EQ(input.accessibility().value, "");
}

TEST(TextInput, ReadOnlySelectsAndCopiesButNeverEdits) {
  TextInput input = TextInput::local().with_multiline(4).with_read_only();
  input.set_text("line one\nline two\n");
  input.set_focused(true);
  app::App app;
  MemoryClipboard clipboard;
  clipboard.set_text("pasted");
  EventContext ctx{app, clipboard};
  const std::vector<Step> edits = {
      Step::t("typed"),
      Step::pre("pre"),
      Step::k(Key::Backspace),
      Step::k(Key::Delete),
      Step::ch(U'v', kCtrl),
      Step::ch(U'x', kCtrl),
      Step::k(Key::Enter, kShift),
      Step::ch(U'z', kCtrl),
      Step::k(Key::Delete, kShift),
  };
  // Selecting everything first means any edit that got through would replace the whole text, so
  // every step from typing to Shift+Delete must leave it unchanged.
  input.handle_event(KeyPressed{Key::Character, U'a', kCtrl, false}, ctx);
  for (const Step& step : edits) apply(input, ctx, step);
  EXPECT_EQ(input.text(), "line one\nline two\n");
  input.handle_event(KeyPressed{Key::Character, U'a', kCtrl, false}, ctx);
  input.handle_event(KeyPressed{Key::Character, U'c', kCtrl, false}, ctx);
  EXPECT_EQ(clipboard.text(), "line one\nline two\n");
  // The set_value action is refused with false instead of replacing the text.
  EXPECT_FALSE(input.perform_action(SemanticAction::set_value("replaced")));
  EXPECT_EQ(input.text(), "line one\nline two\n");
}

TEST(TextInput, WipeLeavesNothingToUndoOrRedo) {
  TextInput input = TextInput::local().with_kind(InputKind::Password);
  input.set_focused(true);
  app::App app;
  MemoryClipboard clipboard;
  EventContext ctx{app, clipboard};
  // " second" begins with a space, so it forms its own undo step, and the one Ctrl+Z below leaves
  // "first".
  for (const char* typed : {"first", " second"}) input.handle_event(TextCommitted{typed}, ctx);
  input.handle_event(KeyPressed{Key::Character, U'z', kCtrl, false}, ctx);
  ASSERT_EQ(input.text(), "first");
  // wipe must clear the text and both histories without dropping focus.
  input.wipe();
  EXPECT_EQ(input.text(), "");
  EXPECT_FALSE(input.undo());
  EXPECT_FALSE(input.redo());
  EXPECT_TRUE(input.focused());
}

TEST(TextInput, NumberKindKeepsNumericCharacters) {
  TextInput input = TextInput::local().with_kind(InputKind::Number);
  input.set_focused(true);
  // Characters other than digits and the dot are dropped, so "1a2.5x" becomes "12.5", and the
  // action still reports success.
  EXPECT_TRUE(input.perform_action(SemanticAction::insert_text("1a2.5x")));
  EXPECT_EQ(input.text(), "12.5");
}

TEST(TextInput, BuilderAndAccessibility) {
  TextInput input = TextInput::local()
                        .with_id("git.branch-name")
                        .with_kind(1)
                        .with_placeholder("new branch name…")
                        .with_label("New branch name")
                        .with_text_size(12.5);
  EXPECT_EQ(input.id(), "git.branch-name");
  EXPECT_EQ(input.kind(), InputKind::Name);
  EXPECT_EQ(TextInput::local().kind(), InputKind::Text);
  // Each local() call gets a fresh id, so two fields without a given id never share one.
  EXPECT_NE(TextInput::local().id(), TextInput::local().id());
  input.set_text("feature");
  const AccessNode node = input.accessibility();
  EXPECT_EQ(node.id, "git.branch-name");
  EXPECT_EQ(node.role, AccessRole::TextInput);
  EXPECT_EQ(node.label, "New branch name");
  EXPECT_EQ(node.value, "feature");
  // Setting text does not focus the field, so the node reports it as unfocused.
  EXPECT_FALSE(node.focused);
}

TEST(TextInput, SemanticTextActions) {
  TextInput input = TextInput::local();
  EXPECT_TRUE(input.perform_action(SemanticAction::focus()));
  EXPECT_TRUE(input.focused());
  // set_value replaces the text; the insert_text below then replaces the selected "hello" and
  // keeps " world".
  input.perform_action(SemanticAction::set_value("hello world"));
  EXPECT_EQ(input.text(), "hello world");
  input.perform_action(SemanticAction::set_selection(0, 5));
  EXPECT_EQ(input.selection(), (Sel{0, 5}));
  input.perform_action(SemanticAction::insert_text("goodbye"));
  EXPECT_EQ(input.text(), "goodbye world");
  input.perform_action(SemanticAction::select_all());
  EXPECT_EQ(input.selected_text(), "goodbye world");
  // A range inside a character is pulled back to its start.
  input.perform_action(SemanticAction::set_value("é"));
  // "é" is two bytes, so offset 1 splits it. The range becomes (0, 2) and the caret sits at the
  // range end.
  input.perform_action(SemanticAction::set_selection(1, 2));
  EXPECT_EQ(input.caret(), 2u);
  EXPECT_EQ(input.selection(), (Sel{0, 2}));
}

// Drawn through the harness: caret, pre-edit and pointer placement.
class InputRoot : public Root {
 public:
  // Drawn from x 10 to 390 and y 10 to 50 in window coordinates, the same space that the pointer
  // positions and ime_area below use.
  TextInput input = TextInput::local().with_placeholder("Summary of changes…");
  std::optional<Rect> ime_area;
  void layout(const Rect&) override {}
  void draw(Scene& scene, TextRenderer& text, const Theme& theme) override {
    scene.fill_rect({0, 0, 400, 100}, theme.panel_surface);
    input.draw(scene, text, theme, {10, 10, 390, 50});
    // Captured after each draw; it holds a value only when the drawn field asked for an
    // input-method area, which the tests show happens once the field is focused.
    ime_area = scene.text_input_area();
  }
  void handle_event(const Event& e, EventContext& ctx) override { input.handle_event(e, ctx); }
};

TEST(TextInput, DrawsCaretAndReportsTheInputMethodArea) {
  auto harness = FrameHarness::new_with_theme(state::State::create(), std::make_unique<InputRoot>(),
                                              400, 100, Theme::dark());
  // The harness owns the root, and the cast is valid because the harness was built from an
  // InputRoot just above.
  auto& root = static_cast<InputRoot&>(harness.root());
  harness.render();
  EXPECT_FALSE(root.ime_area.has_value());  // not focused: no input method

  root.input.set_focused(true);
  harness.send(TextCommitted{"abc"});
  harness.render();
  ASSERT_TRUE(root.ime_area.has_value());
  // The left edge of the input-method area follows the caret; after "abc" it must lie right of x
  // 20, past the field edge at 10 and some of the text.
  const double caret_after_abc = root.ime_area->x0;
  EXPECT_GT(caret_after_abc, 20);

  // A three-byte pre-edit moves the caret area more than 10 further right but leaves the committed
  // text as it was.
  harness.send(PreeditChanged{"xyz", 3});
  harness.render();
  EXPECT_GT(root.ime_area->x0, caret_after_abc + 10);  // the caret sits after the pre-edit
  EXPECT_EQ(root.input.text(), "abc");

  harness.send(PreeditChanged{"", 0});
  // A click at the field's left edge puts the caret before the first character.
  harness.send(PointerPressed{{21, 30}, PointerButton::Left, 1, {}});
  EXPECT_EQ(root.input.caret(), 0u);
  // A click past the end of "abc" clamps to its end, 3.
  harness.send(PointerPressed{{380, 30}, PointerButton::Left, 1, {}});
  EXPECT_EQ(root.input.caret(), 3u);
  // Shift+click extends from the caret at 3 back to 0, stored as the ordered pair (0, 3).
  harness.send(PointerPressed{{21, 30}, PointerButton::Left, 1, kShift});
  EXPECT_EQ(root.input.selection(), (Sel{0, 3}));
}

TEST(TextInput, LongTextScrollsToKeepTheCaretVisible) {
  auto harness = FrameHarness::new_with_theme(state::State::create(), std::make_unique<InputRoot>(),
                                              400, 100, Theme::dark());
  auto& root = static_cast<InputRoot&>(harness.root());
  root.input.set_focused(true);
  // 200 'w' characters are far wider than the field, so the caret area can only lie between x 300
  // and the right edge at 390 if the text has scrolled left.
  harness.send(TextCommitted{std::string(200, 'w')});
  harness.render();
  ASSERT_TRUE(root.ime_area.has_value());
  EXPECT_LE(root.ime_area->x1, 390);
  EXPECT_GT(root.ime_area->x0, 300);
}

}  // namespace
}  // namespace varo_ui

namespace varo_ui {
namespace {

// Caret states at 100, 600 and 1100 ms after focus go on, off, on. redraw_after gives the wait
// until the next change, about 430 ms at the 100 ms mark. The one-millisecond window allows for
// start being read just after set_focused.
TEST(TextInput, CaretBlinksForAWhileThenStaysOn) {
  using namespace std::chrono_literals;
  TextInput input = TextInput::local();
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(input.caret_visible(t0));
  EXPECT_EQ(input.redraw_after(t0), std::nullopt);  // no focus, no timed frames

  input.set_focused(true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(input.caret_visible(start + 100ms));
  EXPECT_FALSE(input.caret_visible(start + 600ms));
  EXPECT_TRUE(input.caret_visible(start + 1100ms));
  ASSERT_TRUE(input.redraw_after(start + 100ms).has_value());
  EXPECT_LE(*input.redraw_after(start + 100ms), 430ms);
  EXPECT_GE(*input.redraw_after(start + 100ms), 429ms);
  // Left alone, the caret stops blinking and asks for nothing more.
  EXPECT_TRUE(input.caret_visible(start + 60s));
  EXPECT_EQ(input.redraw_after(start + 60s), std::nullopt);
}

}  // namespace
}  // namespace varo_ui

namespace varo_ui {
namespace {

// A multi-line field drawn through the harness: wrapping, growth up to six lines, scrolling.
class MultiLineRoot : public Root {
 public:
  // The field grows with its content: it starts as a zero-height rectangle 200 wide, and draw sets
  // its bottom each frame.
  TextInput input = TextInput::local().with_multiline(6).with_placeholder("Commit message");
  std::optional<Rect> ime_area;
  Rect field{10, 10, 210, 10};
  void layout(const Rect&) override {}
  void draw(Scene& scene, TextRenderer& text, const Theme& theme) override {
    // The height is recomputed before drawing, so each frame's size follows the current text at
    // the current wrap width.
    field.y1 = field.y0 + input.preferred_height(text, field.width());
    input.draw(scene, text, theme, field);
    ime_area = scene.text_input_area();
  }
  void handle_event(const Event& e, EventContext& ctx) override { input.handle_event(e, ctx); }
};

TEST(TextInput, MultiLineFieldWrapsGrowsToSixLinesAndScrolls) {
  auto harness = FrameHarness::new_with_theme(
      state::State::create(), std::make_unique<MultiLineRoot>(), 400, 400, Theme::dark());
  auto& root = static_cast<MultiLineRoot&>(harness.root());
  root.input.set_focused(true);
  harness.render();
  // Height of an empty field, padding included; line below is the extra height that one more line
  // adds.
  const double one_line = root.field.height();

  harness.send(TextCommitted{"summary"});
  harness.send(KeyPressed{Key::Enter, 0, kShift, false});
  harness.send(TextCommitted{"body"});
  harness.render();
  const double line = root.field.height() - one_line;
  EXPECT_GT(line, 10);
  ASSERT_TRUE(root.ime_area.has_value());
  EXPECT_GT(root.ime_area->y0, root.field.y0 + line);  // the caret is on the second line

  // Words wrap at the width: a long line becomes several, none broken inside a word.
  root.input.set_text("");
  std::string words;
  // Twelve copies of "word " make 60 characters, which the check below expects to wrap onto at
  // least three lines.
  for (int i = 0; i < 12; ++i) words += "word ";
  harness.send(TextCommitted{words});
  harness.render();
  EXPECT_GE(root.field.height(), one_line + 2 * line - 0.5);
  // Up moves to the line above, to a spot inside the text, never to the start.
  harness.send(KeyPressed{Key::Up, 0, {}, false});
  const std::size_t above = root.input.caret();
  EXPECT_GT(above, 0u);
  EXPECT_LT(above, words.size());
  // A click at the left of the second line puts the caret at that line's first word.
  harness.send(PointerPressed{
      {root.field.x0 + 11, root.field.y0 + 8 + line * 1.5}, PointerButton::Left, 1, {}});
  const std::size_t second = root.input.caret();
  ASSERT_GT(second, 0u);
  // A space just before the caret shows that the wrap fell between words, and the caret is at the
  // start of that line's first word.
  EXPECT_EQ(words[second - 1], ' ');
  EXPECT_EQ(words.substr(second, 4), "word");

  // Past six lines the field stops growing and keeps the caret's line in view.
  root.input.set_text("");
  // Twenty lines, each followed by a break, make 21 lines, far past six, with the caret on the
  // empty last line.
  for (int i = 0; i < 20; ++i) {
    harness.send(TextCommitted{fmt::format("line {}", i)});
    harness.send(KeyPressed{Key::Enter, 0, kShift, false});
  }
  harness.render();
  // Growth stops at six lines: one_line plus five more lines, within half a pixel.
  EXPECT_NEAR(root.field.height(), one_line + 5 * line, 0.5);
  ASSERT_TRUE(root.ime_area.has_value());
  EXPECT_LE(root.ime_area->y1, root.field.y1);
  // The caret area sits in the sixth visible line, so the view has scrolled down to the caret.
  EXPECT_GE(root.ime_area->y0, root.field.y0 + 5 * line - 0.5);
  harness.send(KeyPressed{Key::Home, 0, kCtrl, false});
  harness.render();
  // Ctrl+Home moves to offset 0, and the view scrolls back until the caret is in the first line.
  EXPECT_LT(root.ime_area->y0, root.field.y0 + line);
}

}  // namespace
}  // namespace varo_ui
