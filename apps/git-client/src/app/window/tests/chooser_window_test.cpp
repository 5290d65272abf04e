// The chooser in the real program's window on a private X server: Ctrl+O, a typed path, Enter.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "program_window.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using namespace std::chrono_literals;
using varo_ui::testing::read_file;
using varo_ui::testing::wait_until;

// Runs the real program in its own window. The fixture creates repositories first and other, each
// with one commit.
class ChooserWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto missing = testing::ProgramWindow::missing_tools(); !missing.empty()) {
      // Skips rather than fails when a tool named by missing_tools is absent.
      GTEST_SKIP() << missing << " is not installed (scripts/install-deps installs them)";
    }
    first.commit_file("a.txt", "a\n", "first");
    other.commit_file("src/deep/b.txt", "b\n", "other");
    window = std::make_unique<testing::ProgramWindow>(first.str(), dir.path(), "1200x800x24");
    ASSERT_TRUE(window->open()) << window->errors();
  }

  void TearDown() override {
    if (window) {
      // The program must also exit with status 0 for the test to pass.
      EXPECT_EQ(window->stop(), 0);
    }
  }

  // Returns null until store.json holds an object with the key, because parsing with exceptions
  // off yields a non-object on bad text; wait_until therefore keeps polling.
  nlohmann::json recent() const {
    const auto text =
        read_file((window->config_home() / "org.varo.gitclient" / "store.json").string());
    const auto document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object() || !document.contains("recent_repositories")) return nullptr;
    return document["recent_repositories"];
  }

  testing::TempRepo first;
  testing::TempRepo other;
  testing::TempDir dir;
  std::unique_ptr<testing::ProgramWindow> window;
};

TEST_F(ChooserWindow, CtrlOOpensTheRepositoryAroundATypedFolder) {
  // Waits for startup to record first as the only recent repository, so the later comparison can
  // only change through the chooser.
  ASSERT_TRUE(wait_until([&] { return recent() == nlohmann::json{first.str()}; }, 20s))
      << recent().dump();
  ASSERT_TRUE(window->key_and_await_field("ctrl+o"));
  // A folder two levels inside other, not its root.
  window->type((other.path() / "src" / "deep").string());
  window->key("Return");
  // Opened by a folder inside it, remembered by its root, in front of the first.
  EXPECT_TRUE(wait_until(
      [&] {
        return recent() == nlohmann::json{other.str(), first.str()};
      },
      20s))
      << recent().dump();
}

}  // namespace
}  // namespace git_client
