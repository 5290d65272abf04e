#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "private_x_server.hpp"
#include "subprocess.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varo_ui::testing::BackgroundProcess;
using varo_ui::testing::PrivateXServer;
using varo_ui::testing::read_file;
using varo_ui::testing::wait_until;

std::string xdotool(const std::string& display, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = varo_ui::testing::run_process(argv, {{"DISPLAY", display}});
  while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
  return r.out;
}

// The real program in a real window on a private X server, driven by synthetic key presses.
class PaletteWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!varo_ui::testing::program_exists("Xvfb") || !varo_ui::testing::program_exists("xdotool")) {
      GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/install-deps installs both)";
    }
    repo.commit_file("a.txt", "a\n", "first");
    repo.write("staged.txt", "staged\n");
    repo.git({"add", "staged.txt"});
    repo.write("junk.txt", "junk\n");
    repo.write("keep.txt", "keep\n");

    ASSERT_TRUE(x.start("1400x900x24")) << "Xvfb did not start";
    const std::string err = (config.path() / "git-client.err").string();
    program = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{GC_APP_PATH},
        varo_ui::testing::EnvChanges{{"DISPLAY", x.display()},
                                     {"SDL_VIDEODRIVER", "x11"},
                                     {"XDG_CONFIG_HOME", config.str()},
                                     {"GIT_CLIENT_REPO", repo.str()},
                                     {"GIT_CLIENT_SAMPLE", std::nullopt},
                                     {"GIT_CLIENT_SCREEN", std::nullopt}},
        std::string{}, err);
    ASSERT_TRUE(wait_until(
        [&] {
          window = xdotool(x.display(), {"search", "--classname", "^git-client$"});
          return !window.empty();
        },
        30s))
        << read_file(err);
    window = window.substr(0, window.find('\n'));
    xdotool(x.display(), {"windowfocus", "--sync", window});
  }

  void TearDown() override {
    if (program) {
      EXPECT_EQ(program->stop(SIGTERM, 10s), 0);
    }
  }

  void key(const std::string& keys) { xdotool(x.display(), {"key", "--delay", "40", keys}); }
  void type(const std::string& text) { xdotool(x.display(), {"type", "--delay", "30", text}); }
  std::string last_subject() { return repo.git({"log", "-1", "--format=%s"}); }

  testing::TempRepo repo;
  testing::TempDir config;
  PrivateXServer x;
  std::unique_ptr<BackgroundProcess> program;
  std::string window;
};

TEST_F(PaletteWindow, CommitsWithATypedMessageAndDiscardsOnlyAfterConfirmation) {
  // Open with Ctrl+K, filter to the untracked file's discard, get the confirmation, and back
  // out of it and of the palette.
  key("ctrl+k");
  type("discard junk");
  key("Return");
  key("Escape");
  key("Escape");

  // Open with Ctrl+Shift+P and commit the staged file with a typed message.
  key("ctrl+shift+p");
  type("commit staged");
  key("Return");
  type("Palette commit");
  key("Return");
  ASSERT_TRUE(wait_until([&] { return last_subject() == "Palette commit\n"; }, 20s))
      << last_subject();
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "");
  // Input arrives in order: by now the cancelled confirmation has long been handled.
  EXPECT_TRUE(fs::exists(repo.path() / "junk.txt"));

  // This time confirm: only the chosen file goes.
  key("ctrl+k");
  type("discard junk");
  key("Return");
  key("Return");
  EXPECT_TRUE(wait_until([&] { return !fs::exists(repo.path() / "junk.txt"); }, 20s));
  EXPECT_TRUE(fs::exists(repo.path() / "keep.txt"));
}

}  // namespace
}  // namespace git_client
