// The chooser in the real program's window on a private X server: Ctrl+O, a typed path, Enter.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <nlohmann/json.hpp>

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

class ChooserWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!varo_ui::testing::program_exists("Xvfb") || !varo_ui::testing::program_exists("xdotool")) {
      GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/install-deps installs both)";
    }
    first.commit_file("a.txt", "a\n", "first");
    other.commit_file("src/deep/b.txt", "b\n", "other");
    ASSERT_TRUE(x.start("1200x800x24")) << "Xvfb did not start";
    program = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{GC_APP_PATH},
        varo_ui::testing::EnvChanges{{"DISPLAY", x.display()},
                                     {"SDL_VIDEODRIVER", "x11"},
                                     {"XDG_CONFIG_HOME", config.str()},
                                     {"GIT_CLIENT_REPO", first.str()},
                                     {"GIT_CLIENT_SAMPLE", std::nullopt},
                                     {"GIT_CLIENT_SCREEN", std::nullopt}},
        std::string{}, errors());
    ASSERT_TRUE(window_shown()) << read_file(errors());
    xdotool({"windowfocus", "--sync", window});
  }

  void TearDown() override {
    if (program) {
      EXPECT_EQ(program->stop(SIGTERM, 10s), 0);
    }
  }

  std::string errors() const { return (config.path() / "git-client.err").string(); }
  std::string xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = varo_ui::testing::run_process(argv, {{"DISPLAY", x.display()}});
    return r.out.substr(0, r.out.find('\n'));
  }
  bool window_shown() {
    return wait_until(
        [&] {
          window = xdotool({"search", "--classname", "^git-client$"});
          return !window.empty();
        },
        30s);
  }
  nlohmann::json recent() const {
    const auto text = read_file((config.path() / "org.varo.gitclient" / "store.json").string());
    const auto document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_object() || !document.contains("recent_repositories")) return nullptr;
    return document["recent_repositories"];
  }

  testing::TempRepo first;
  testing::TempRepo other;
  testing::TempDir config;
  PrivateXServer x;
  std::unique_ptr<BackgroundProcess> program;
  std::string window;
};

TEST_F(ChooserWindow, CtrlOOpensTheRepositoryAroundATypedFolder) {
  ASSERT_TRUE(wait_until([&] { return recent() == nlohmann::json{first.str()}; }, 20s))
      << recent().dump();
  xdotool({"key", "--delay", "40", "ctrl+o"});
  xdotool({"type", "--delay", "20", (other.path() / "src" / "deep").string()});
  xdotool({"key", "--delay", "40", "Return"});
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
