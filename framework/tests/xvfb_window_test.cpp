/*
 * Runs the window probe program against a private Xvfb server, drives it with xdotool, and checks
 * what the probe writes to its log file. Each test skips when the X tools are missing, starts the
 * server, points the probe's config directory at a per-process temporary folder and waits for the
 * first frame line. It then sends input and polls the log with wait_until. The second test sets
 * Xft.dpi to check that device pixels are turned into logical ones before they reach the probe.
 * Both tests stop the probe with SIGTERM and then remove the folder.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "private_x_server.hpp"
#include "subprocess.hpp"

namespace varo_ui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::BackgroundProcess;
using testing::EnvChanges;
using testing::PrivateXServer;
using testing::read_file;
using testing::run_process;
using testing::wait_until;

// Runs xdotool with the given arguments on the given display and returns its stdout with trailing
// newlines stripped; for a search, that output is the window id.
std::string xdotool(const std::string& display, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = run_process(argv, {{"DISPLAY", display}});
  while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
  return r.out;
}

// The program's window, found by its class: xdotool cannot match a title held as UTF-8.
std::string probe_window(const std::string& display) {
  // --sync makes the search wait until a matching window exists, and the anchors require an exact
  // class name match.
  return xdotool(display, {"search", "--sync", "--classname", "^framework_window_probe$"});
}

// The title window managers show (_NET_WM_NAME), as xprop prints it.
std::string shown_title(const std::string& display, const std::string& window) {
  auto r = run_process({"xprop", "-id", window, "_NET_WM_NAME"}, {{"DISPLAY", display}});
  while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
  // Trailing newlines are already stripped, so the result compares directly with the single line
  // the test expects.
  return r.out;
}

TEST(XvfbWindow, RealWindowReceivesClickAndTypedText) {
  if (!testing::program_exists("Xvfb") || !testing::program_exists("xdotool")) {
    GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/install-deps installs both)";
  }
  PrivateXServer x;
  ASSERT_TRUE(x.start()) << "Xvfb did not start";

  // The process id keeps concurrent test runs from sharing a directory.
  const fs::path dir = fs::temp_directory_path() / ("varo_xvfb_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string log = (dir / "probe.log").string();
  // Starts from the server's environment, forces SDL onto X11, points the config home at the
  // temporary folder, and gives PROBE_QUIT_AFTER_FRAMES no value, because the probe is stopped by
  // a signal at the end.
  EnvChanges env = x.environment();
  env.insert({{"SDL_VIDEODRIVER", "x11"},
              {"XDG_CONFIG_HOME", dir.string()},
              {"PROBE_QUIT_AFTER_FRAMES", std::nullopt}});
  // Stdout goes to the log polled below and stderr to its own file; both are printed when a wait
  // fails.
  BackgroundProcess probe({VARO_WINDOW_PROBE}, env, log, (dir / "probe.err").string());
  // Waits up to 20 s for the first frame at 1280x800 before any input is sent.
  ASSERT_TRUE(
      wait_until([&] { return read_file(log).find("frame 1 1280x800") != std::string::npos; }, 20s))
      << read_file(log) << read_file((dir / "probe.err").string());

  // The title set by the configure hook is the window's name.
  const std::string window = probe_window(x.display());
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(shown_title(x.display(), window), "_NET_WM_NAME(UTF8_STRING) = \"Probe Window\"");
  // Focuses the window first so that the typed keys reach it.
  xdotool(x.display(), {"windowfocus", "--sync", window});
  // Coordinates are relative to the window, and the probe logs the click as "press x y button".
  xdotool(x.display(), {"mousemove", "--window", window, "200", "70"});
  xdotool(x.display(), {"click", "1"});
  xdotool(x.display(), {"type", "--delay", "20", "hi"});

  // Polls for both the click and the field text, since keys typed with a 20 ms delay arrive some
  // time after the click.
  const bool arrived = wait_until(
      [&] {
        const std::string l = read_file(log);
        return l.find("press 200 70 1") != std::string::npos &&
               l.find("field hi") != std::string::npos;
      },
      20s);
  EXPECT_TRUE(arrived) << read_file(log);
  // Each typed character is also logged on a line of its own, and "h" comes first.
  EXPECT_NE(read_file(log).find("text h\n"), std::string::npos);

  // A resize reaches the root as a new logical size.
  xdotool(x.display(), {"windowsize", window, "1000", "700"});
  // Waits on the new height alone, then checks the full size separately, so a failure prints the
  // log.
  EXPECT_TRUE(wait_until([&] { return read_file(log).find("x700") != std::string::npos; }, 20s));
  EXPECT_NE(read_file(log).find("1000x700"), std::string::npos) << read_file(log);

  // Closing the window ends the program normally (and writes its store).
  EXPECT_EQ(probe.stop(SIGTERM, 10s), 0);
  EXPECT_TRUE(fs::exists(dir / "org.example.probe" / "store.json"));
  fs::remove_all(dir);
}

// With Xft.dpi at 192 the window opens at twice the device size and everything above the
// framework still sees logical pixels: the frame is 1280 × 800 and a click at device (400, 140)
// arrives at (200, 70).
TEST(XvfbWindow, DesktopScaleFromXftDpi) {
  if (!testing::program_exists("Xvfb") || !testing::program_exists("xdotool") ||
      !testing::program_exists("xprop")) {
    GTEST_SKIP() << "Xvfb, xdotool or xprop is not installed (scripts/install-deps installs them)";
  }
  PrivateXServer x;
  // The screen must be larger than the 2560x1600 device window the scaled probe opens.
  ASSERT_TRUE(x.start("2700x1700x24")) << "Xvfb did not start";
  // Sets Xft.dpi in the root window's RESOURCE_MANAGER string before the probe starts.
  const auto set = run_process({"xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                                "RESOURCE_MANAGER", "Xft.dpi:\t192\n"},
                               {{"DISPLAY", x.display()}});
  ASSERT_EQ(set.exit_status, 0) << set.err;

  const fs::path dir = fs::temp_directory_path() / ("varo_xvfb_dpi_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string log = (dir / "probe.log").string();
  EnvChanges env = x.environment();
  env.insert({{"SDL_VIDEODRIVER", "x11"},
              {"XDG_CONFIG_HOME", dir.string()},
              {"PROBE_QUIT_AFTER_FRAMES", std::nullopt}});
  BackgroundProcess probe({VARO_WINDOW_PROBE}, env, log, (dir / "probe.err").string());
  // Waits for any first frame, then checks its size separately, so a wrong size is reported
  // together with the log.
  ASSERT_TRUE(wait_until([&] { return read_file(log).find("frame 1 ") != std::string::npos; }, 20s))
      << read_file((dir / "probe.err").string());
  EXPECT_NE(read_file(log).find("frame 1 1280x800"), std::string::npos) << read_file(log);

  const std::string window = probe_window(x.display());
  ASSERT_FALSE(window.empty());
  const std::string geometry = xdotool(x.display(), {"getwindowgeometry", window});
  // The window is twice 1280x800 in device pixels.
  EXPECT_NE(geometry.find("Geometry: 2560x1600"), std::string::npos) << geometry;
  xdotool(x.display(), {"windowfocus", "--sync", window});
  // These device coordinates must arrive halved, as the logical point (200, 70).
  xdotool(x.display(), {"mousemove", "--window", window, "400", "140"});
  xdotool(x.display(), {"click", "1"});
  EXPECT_TRUE(
      wait_until([&] { return read_file(log).find("press 200 70 1") != std::string::npos; }, 20s))
      << read_file(log);
  EXPECT_EQ(probe.stop(SIGTERM, 10s), 0);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace varo_ui
