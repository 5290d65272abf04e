#include <gtest/gtest.h>

#include <filesystem>

#include "program_window.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varo_ui::testing::wait_until;

// The real program in a real window on a private X server, driven by synthetic key presses.
class PaletteWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = testing::ProgramWindow::missing_tools(); !missing.empty()) {
      GTEST_SKIP() << missing << " is not installed (scripts/install-deps installs them)";
    }
    repo.commit_file("a.txt", "a\n", "first");
    repo.write("staged.txt", "staged\n");
    repo.git({"add", "staged.txt"});
    repo.write("junk.txt", "junk\n");
    repo.write("keep.txt", "keep\n");
    window = std::make_unique<testing::ProgramWindow>(repo.str(), dir.path(), "1400x900x24");
    ASSERT_TRUE(window->open()) << window->errors();
  }

  void TearDown() override {
    if (window) {
      EXPECT_EQ(window->stop(), 0);
    }
  }

  void key(const std::string& keys) { window->key(keys); }
  void type(const std::string& text) { window->type(text); }
  std::string last_subject() { return repo.git({"log", "-1", "--format=%s"}); }

  testing::TempRepo repo;
  testing::TempDir dir;
  std::unique_ptr<testing::ProgramWindow> window;
};

TEST_F(PaletteWindow, CommitsWithATypedMessageAndDiscardsOnlyAfterConfirmation) {
  // Open with Ctrl+K, filter to the untracked file's discard, get the confirmation, and back
  // out of it and of the palette.
  ASSERT_TRUE(window->key_and_await_field("ctrl+k"));
  type("discard junk");
  key("Return");
  key("Escape");
  key("Escape");

  // Open with Ctrl+Shift+P and commit the staged file with a typed message.
  ASSERT_TRUE(window->key_and_await_field("ctrl+shift+p"));
  type("commit staged");
  ASSERT_TRUE(window->key_and_await_field("Return"));  // the message's prompt
  type("Palette commit");
  key("Return");
  ASSERT_TRUE(wait_until([&] { return last_subject() == "Palette commit\n"; }, 20s))
      << last_subject();
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "");
  // Input arrives in order: by now the cancelled confirmation has long been handled.
  EXPECT_TRUE(fs::exists(repo.path() / "junk.txt"));

  // This time confirm: only the chosen file goes.
  ASSERT_TRUE(window->key_and_await_field("ctrl+k"));
  type("discard junk");
  key("Return");
  key("Return");
  EXPECT_TRUE(wait_until([&] { return !fs::exists(repo.path() / "junk.txt"); }, 20s));
  EXPECT_TRUE(fs::exists(repo.path() / "keep.txt"));
}

}  // namespace
}  // namespace git_client
