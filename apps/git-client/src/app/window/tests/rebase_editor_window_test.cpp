// The to-do editor of an interactive rebase, opened from History's selected commit and driven by
// keys and the pointer over a real repository; git's log says what the rebase made.
#include <gtest/gtest.h>

#include <memory>

#include "testing/temp_repo.hpp"
#include "window_test_support.hpp"

namespace git_client {
namespace {

using testing::centre;
using testing::WindowDriver;

class RebaseEditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_.commit_file("base.txt", "base\n", "base");
    repo_.commit_file("a.txt", "a\n", "one");
    repo_.commit_file("b.txt", "b\n", "two");
    repo_.commit_file("a.txt", "a fixed\n", "fixup! one");
    repo_.commit_file("c.txt", "c\n", "three");
    auto snapshot = load_snapshot(repo_.str());
    ASSERT_TRUE(snapshot);
    auto app = std::make_unique<GitClientApp>(std::move(*snapshot));
    app->set_repository_path(repo_.str());
    app->set_screen(Screen::History);
    window_ = std::make_unique<WindowDriver>(std::move(app));
  }

  // Selects the commit `row` rows below the newest and presses its "Rebase from here…".
  void open_editor(std::size_t row) {
    window_->app().select_commit(row);
    window_->frame();
    ASSERT_TRUE(window_->memory().rebase_button);
    press(window_->memory().rebase_button);
    ASSERT_TRUE(editor().is_open());
  }

  void press(const std::optional<varo_ui::Rect>& button) {
    ASSERT_TRUE(button);
    window_->click(centre(*button).x, centre(*button).y);
  }

  void key(varo_ui::Key key, char32_t character = 0, bool alt = false) {
    varo_ui::KeyPressed pressed{key, character, {}};
    pressed.modifiers.alt = alt;
    window_->send(pressed);
    window_->frame();
  }

  std::string actions() const {
    std::string out;
    for (const auto& step : window_->app().rebase_editor().steps()) {
      out += std::string(rebase_action_name(step.action)) + " " + step.summary + "\n";
    }
    return out;
  }

  RebaseEditor& editor() { return window_->app().rebase_editor(); }

  testing::WindowEnvironment environment_;
  testing::TempRepo repo_;
  std::unique_ptr<WindowDriver> window_;
};

// The list starts as git's `rebase -i` starts it; the fixup moves under its commit, the second
// commit gets a new message, the last is dropped, and Enter runs it.
TEST_F(RebaseEditorWindow, KeysRearrangeTheListAndEnterRunsIt) {
  open_editor(3);
  EXPECT_EQ(actions(), "pick one\npick two\npick fixup! one\npick three\n");
  // The first commit has nothing to meld into.
  key(varo_ui::Key::Character, U'f');
  EXPECT_TRUE(editor().error());
  key(varo_ui::Key::Down);
  key(varo_ui::Key::Down);
  key(varo_ui::Key::Up, 0, /*alt=*/true);
  key(varo_ui::Key::Character, U'f');
  key(varo_ui::Key::Down);
  key(varo_ui::Key::Character, U'r');
  ASSERT_EQ(editor().focus(), RebaseEditor::Focus::Message);
  EXPECT_EQ(editor().message_input().text(), "two");
  editor().message_input().set_text("two, reworded");
  key(varo_ui::Key::Enter);
  EXPECT_EQ(editor().focus(), RebaseEditor::Focus::List);
  key(varo_ui::Key::Down);
  key(varo_ui::Key::Character, U'd');
  EXPECT_EQ(actions(), "pick one\nfixup fixup! one\nreword two\ndrop three\n");
  key(varo_ui::Key::Enter);
  EXPECT_FALSE(editor().is_open()) << editor().error().value_or("");
  EXPECT_EQ(repo_.git({"log", "--format=%s"}), "two, reworded\none\nbase\n");
  EXPECT_EQ(repo_.git({"show", "HEAD~1:a.txt"}), "a fixed\n");
  EXPECT_EQ(repo_.git({"ls-files"}), "a.txt\nb.txt\nbase.txt\n");
  EXPECT_EQ(repo_.git({"status", "--porcelain"}), "");
}

// "a" moves each fixup! commit under the commit it names, as --autosquash does.
TEST_F(RebaseEditorWindow, AutosquashMovesFixupsUnderTheirCommits) {
  open_editor(3);
  key(varo_ui::Key::Character, U'a');
  EXPECT_EQ(actions(), "pick one\nfixup fixup! one\npick two\npick three\n");
}

// A row dragged over another takes its place; a press on a command changes it; Cancel (and
// Escape) close the editor with nothing run.
TEST_F(RebaseEditorWindow, DraggingMovesARowAndCancelRunsNothing) {
  const std::string before = repo_.head_id();
  open_editor(1);
  ASSERT_EQ(editor().hits().rows.size(), 2u);
  const varo_ui::Point from = centre(editor().hits().rows[1]);
  const varo_ui::Point to = centre(editor().hits().rows[0]);
  window_->send(varo_ui::PointerPressed{from});
  window_->send(varo_ui::PointerMoved{to});
  window_->send(varo_ui::PointerReleased{to});
  window_->frame();
  EXPECT_EQ(actions(), "pick three\npick fixup! one\n");
  press(editor().hits().actions[0]);
  EXPECT_EQ(actions(), "reword three\npick fixup! one\n");
  key(varo_ui::Key::Escape);  // back from the message
  press(editor().hits().cancel);
  EXPECT_FALSE(editor().is_open());
  EXPECT_EQ(repo_.head_id(), before);
  open_editor(0);
  key(varo_ui::Key::Escape);
  EXPECT_FALSE(editor().is_open());
  EXPECT_EQ(repo_.head_id(), before);
}

}  // namespace
}  // namespace git_client
