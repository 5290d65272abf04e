// Tagging History's selected commit through the form, over a real repository; the git command
// line says what was made.
#include <gtest/gtest.h>

#include <memory>

#include "testing/temp_repo.hpp"
#include "window_test_support.hpp"

namespace git_client {
namespace {

using testing::centre;
using testing::WindowDriver;

class TagFormWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_.commit_file("a.txt", "a\n", "first");
    first_ = repo_.head_id();
    repo_.commit_file("a.txt", "a\nb\n", "second");
    auto snapshot = load_snapshot(repo_.str());
    ASSERT_TRUE(snapshot);
    auto app = std::make_unique<GitClientApp>(std::move(*snapshot));
    app->set_repository_path(repo_.str());
    app->set_screen(Screen::History);
    window_ = std::make_unique<WindowDriver>(std::move(app));
  }

  // Selects the commit `row` rows below the newest and presses its "Tag…".
  void open_form(std::size_t row) {
    window_->app().select_commit(row);
    window_->frame();
    ASSERT_TRUE(window_->memory().tag_button);
    const varo_ui::Point p = centre(*window_->memory().tag_button);
    window_->click(p.x, p.y);
    ASSERT_TRUE(form().is_open());
  }

  void press(const std::optional<varo_ui::Rect>& button) {
    ASSERT_TRUE(button);
    window_->click(centre(*button).x, centre(*button).y);
  }

  TagForm& form() { return window_->app().tag_form(); }
  std::string git(const std::vector<std::string>& args) { return repo_.git(args); }

  testing::WindowEnvironment environment_;
  testing::TempRepo repo_;
  std::string first_;
  std::unique_ptr<WindowDriver> window_;
};

// A message makes an annotated tag, no message a lightweight one, each on the selected commit;
// the form closes and the Tags card lists the new tag.
TEST_F(TagFormWindow, CreatesAnnotatedAndLightweightTagsOnTheSelectedCommit) {
  open_form(1);
  EXPECT_EQ(form().focus(), TagForm::Focus::Name);
  window_->type("v1.0");
  window_->key(varo_ui::Key::Tab);
  window_->type("First release");
  press(form().hits().create);
  EXPECT_FALSE(form().is_open()) << form().error().value_or("");
  EXPECT_EQ(git({"cat-file", "-t", "v1.0"}), "tag\n");
  EXPECT_EQ(git({"rev-parse", "v1.0^{commit}"}), first_ + "\n");
  EXPECT_EQ(git({"tag", "-n", "-l", "v1.0"}), "v1.0            First release\n");

  open_form(0);
  window_->type("latest");
  window_->key(varo_ui::Key::Enter);
  EXPECT_FALSE(form().is_open()) << form().error().value_or("");
  EXPECT_EQ(git({"cat-file", "-t", "latest"}), "commit\n");
  EXPECT_EQ(git({"rev-parse", "latest"}), repo_.head_id() + "\n");
  const auto& tags = window_->app().snapshot().tags;
  EXPECT_EQ(tags.size(), 2u);
}

// A taken or invalid name is said in the form, which stays open with what was typed; nothing is
// created and no existing tag moves. Cancel and Escape close it with nothing made.
TEST_F(TagFormWindow, ErrorsStayInTheFormAndNothingMoves) {
  git({"tag", "v1.0", first_});
  window_->app().reload();
  window_->app().settle();
  struct Case {
    const char* name;
    const char* message;
    const char* error;
  };
  const Case cases[] = {
      {"v1.0", "", "Tag v1.0 already exists"},
      {"v1.0", "annotated this time", "Tag v1.0 already exists"},
      {"bad..name", "", "\"bad..name\" is not a valid tag name"},
      {"ends-with.lock", "", "\"ends-with.lock\" is not a valid tag name"},
  };
  for (const Case& c : cases) {
    open_form(0);
    window_->type(c.name);
    window_->key(varo_ui::Key::Tab);
    window_->type(c.message);
    press(form().hits().create);
    ASSERT_TRUE(form().is_open()) << c.name;
    EXPECT_EQ(form().error(), c.error) << c.name;
    EXPECT_EQ(form().name_input().text(), c.name);
    EXPECT_EQ(git({"tag", "-l"}), "v1.0\n") << c.name;
    EXPECT_EQ(git({"rev-parse", "v1.0"}), first_ + "\n") << c.name;
    // Typing again clears the error.
    window_->type("x");
    EXPECT_FALSE(form().error()) << c.name;
    press(form().hits().cancel);
    EXPECT_FALSE(form().is_open()) << c.name;
  }

  open_form(0);
  window_->type("v2");
  window_->key(varo_ui::Key::Escape);
  EXPECT_FALSE(form().is_open());
  EXPECT_EQ(git({"tag", "-l"}), "v1.0\n");
  // A blank name cannot be submitted: the button is disabled and Enter does nothing.
  open_form(0);
  window_->key(varo_ui::Key::Enter);
  EXPECT_TRUE(form().is_open());
  EXPECT_FALSE(form().can_submit());
  EXPECT_EQ(git({"tag", "-l"}), "v1.0\n");
}

}  // namespace
}  // namespace git_client
