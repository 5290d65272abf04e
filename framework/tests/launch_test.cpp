/*
 * Runs framework_window_probe, whose path comes from VARO_WINDOW_PROBE, as a child process and
 * checks its exit status, its output and the files it leaves. Each test gets a fresh folder named
 * after the process id and the test, and that folder is passed as XDG_CONFIG_HOME, so the probe's
 * store lands in dir_/org.example.probe. Exit status 2 marks a bad command line, 1 a failure
 * before or while opening the window, and 0 success. The dummy SDL video driver together with
 * PROBE_QUIT_AFTER_FRAMES lets window tests run a set number of frames without a real display.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "subprocess.hpp"

namespace varo_ui {
namespace {

namespace fs = std::filesystem;
using testing::EnvChanges;
using testing::run_process;

const std::string kProbe = VARO_WINDOW_PROBE;

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep the folder apart across parallel processes and between
    // tests; remove_all first clears anything left by a run that ended early.
    dir_ = fs::temp_directory_path() /
           ("varo_launch_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The probe with its settings under the test folder and the given display setup.
  testing::ProcessResult probe(const std::vector<std::string>& args, EnvChanges env = {}) {
    std::vector<std::string> argv{kProbe};
    argv.insert(argv.end(), args.begin(), args.end());
    // Points the probe's configuration and store under the test folder.
    env.emplace("XDG_CONFIG_HOME", dir_.string());
    return run_process(argv, env);
  }

  EnvChanges dummy_display(int frames) {
    // The dummy driver needs no display, and the frame count makes the probe quit on its own, so
    // run_process returns.
    return {{"SDL_VIDEODRIVER", "dummy"}, {"PROBE_QUIT_AFTER_FRAMES", std::to_string(frames)}};
  }

  fs::path dir_;
};

TEST_F(LaunchTest, BadCommandLinesGiveUsageAndStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // "--bogus=1" reports the bare name, so the "=value" part is cut off before the option is looked
  // up.
  const std::vector<Case> cases = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--bogus=1"}, "unknown option --bogus"},
      {{"--shot"}, "option --shot needs a value"},
      {{"stray"}, "unexpected argument stray"},
  };
  for (const auto& c : cases) {
    const auto r = probe(c.args);
    EXPECT_EQ(r.exit_status, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Every refused command line also prints the usage line, which lists the probe's value
    // options.
    EXPECT_NE(r.err.find("usage: framework_window_probe [--fail-with VALUE] [--shot VALUE]"),
              std::string::npos)
        << r.err;
  }
}

TEST_F(LaunchTest, HelpPrintsUsage) {
  const auto r = probe({"--help"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_NE(r.out.find("usage:"), std::string::npos);
}

TEST_F(LaunchTest, PreLaunchFailureIsReportedWithStatusOne) {
  const auto r = probe({"--fail-with", "the repository is locked"});
  EXPECT_EQ(r.exit_status, 1);
  // The reason is printed after the program name and a colon, and nothing else appears on stderr.
  EXPECT_EQ(r.err, "framework_window_probe: the repository is locked\n");
}

TEST_F(LaunchTest, HandledPreLaunchEndsWithoutAWindow) {
  const fs::path shot = dir_ / "shot.png";
  // No display at all: a handled one-shot mode must not need one.
  const auto r = probe({"--shot=" + shot.string()},
                       {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // One off-screen frame at 320x200, then the shot message; no 1280x800 window frame follows.
  EXPECT_EQ(r.out, "frame 1 320x200\nwrote shot\n");  // the off-screen frame only
  EXPECT_TRUE(fs::exists(shot));
}

TEST_F(LaunchTest, NoDisplayNamesTheModesThatNeedNone) {
  // With SDL_VIDEODRIVER forced to x11 and no display, opening the window fails, and the error
  // lists the modes that work without one.
  const auto r = probe(
      {},
      {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", "x11"}});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find("cannot open a window: no display is available"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("--fail-with VALUE, --shot VALUE"), std::string::npos) << r.err;
}

TEST_F(LaunchTest, RunsTheWindowAndPersistsTheStore) {
  // Three frames at the default 1280x800 size, and the store saved on exit records the frame
  // count.
  const auto r = probe({}, dummy_display(3));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("frame 1 1280x800"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("frame 3 1280x800"), std::string::npos) << r.out;
  // The second factory is used only with --demo.
  EXPECT_EQ(r.out.find("second factory"), std::string::npos);
  const std::string stored =
      testing::read_file((dir_ / "org.example.probe" / "store.json").string());
  EXPECT_NE(stored.find("\"frames\": 3"), std::string::npos) << stored;
}

TEST_F(LaunchTest, DemoOptionUsesTheSecondFactory) {
  const auto r = probe({"--demo"}, dummy_display(1));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("second factory"), std::string::npos);
}

TEST_F(LaunchTest, KeepOpenContinuesAfterTheOneShotMode) {
  const fs::path shot = dir_ / "shot.png";
  const auto r = probe({"--shot", shot.string(), "--keep-open"}, dummy_display(1));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // With --keep-open the shot is written first, and the window's first frame follows it.
  EXPECT_NE(r.out.find("wrote shot\nframe 1"), std::string::npos) << r.out;
}

// A truncated JSON store is renamed with a store.json.corrupt- prefix and its content unchanged, a
// warning goes to stderr, and a new store holding a "probe" entry is written in its place.
TEST_F(LaunchTest, CorruptStoreIsSetAsideAndTheProgramGoesOn) {
  fs::create_directories(dir_ / "org.example.probe");
  const fs::path store = dir_ / "org.example.probe" / "store.json";
  { std::ofstream(store) << "{\"settings\": {\"diff_layout\": "; }
  const auto r = probe({}, dummy_display(1));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.err.find("is not valid JSON"), std::string::npos) << r.err;
  int backups = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "org.example.probe")) {
    // rfind starting at position 0 can only match at the start, so this is a prefix test on the
    // backup name.
    if (e.path().filename().string().rfind("store.json.corrupt-", 0) == 0) {
      ++backups;
      EXPECT_EQ(testing::read_file(e.path().string()), "{\"settings\": {\"diff_layout\": ");
    }
  }
  EXPECT_EQ(backups, 1);
  EXPECT_NE(testing::read_file(store.string()).find("\"probe\""), std::string::npos);
}

}  // namespace
}  // namespace varo_ui
