/*
 * Runs the real program in a window on a private X server and drives it from outside. open starts
 * the Xvfb server, launches the program with a controlled environment, and waits for the window,
 * its title and the keyboard focus; the input and screenshot methods then use the window id and
 * display it found, so open must succeed first. Keys, text and clicks go through xdotool. Pixels
 * and region fingerprints are read from screenshots with ImageMagick's import and convert. The
 * program's stdout and stderr go to files under the test folder: frames() counts the "frame "
 * lines of stderr, errors() returns the other lines, and give_up adds why open failed.
 */
#include "program_window.hpp"

#include <signal.h>

#include <cstdio>

#include "testing/output_lines.hpp"
#include "views/tests/view_test_support.hpp"

namespace git_client::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varo_ui::testing::run_process;
using varo_ui::testing::wait_until;

// config_ is a folder under the test's directory and is passed as XDG_CONFIG_HOME, so settings the
// program stores stay in the test's folder.
ProgramWindow::ProgramWindow(std::string repo, fs::path dir, std::string screen, Clicks clicks)
    : repo_(std::move(repo)),
      dir_(std::move(dir)),
      config_(dir_ / "config"),
      screen_(std::move(screen)),
      clicks_(clicks) {}

std::string ProgramWindow::missing_tools() {
  std::string missing;
  // Lists each absent tool, comma separated; with xdotool and convert absent the result is
  // "xdotool, convert".
  for (const char* tool : {"Xvfb", "xdotool", "import", "convert"}) {
    if (!varo_ui::testing::program_exists(tool))
      missing += std::string(missing.empty() ? "" : ", ") + tool;
  }
  return missing;
}

bool ProgramWindow::open(std::chrono::milliseconds timeout) {
  if (!x_.start(screen_)) {
    gave_up_ = "Xvfb did not start";
    return false;
  }
  varo_ui::testing::EnvChanges env = x_.environment();
  // With EachOnItsOwn the double-click time is 1 ms, so xdotool's fast repeated clicks never pair
  // up; otherwise no value is given and the display's timing applies. VARO_FRAME_LOG turns on the
  // "frame " lines that frames() counts.
  env.insert({{"SDL_VIDEODRIVER", "x11"},
              {"GIT_CLIENT_REPO", repo_},
              {"GIT_CLIENT_SCREEN", std::nullopt},
              {"GIT_CLIENT_SPLIT", std::nullopt},
              {"GIT_CLIENT_FLAP_OPEN", std::nullopt},
              {"GIT_CLIENT_SAMPLE", std::nullopt},
              {"XDG_CONFIG_HOME", config_.string()},
              {"VARO_FRAME_LOG", "1"},
              {"SDL_MOUSE_DOUBLE_CLICK_TIME",
               clicks_ == Clicks::EachOnItsOwn ? std::optional<std::string>("1") : std::nullopt}});
  // Output goes to files rather than pipes, so frames() and errors() can read them at any time,
  // even after the program stops.
  program_ = std::make_unique<varo_ui::testing::BackgroundProcess>(
      std::vector<std::string>{GC_PROGRAM}, env, (dir_ / "program.out").string(),
      (dir_ / "program.err").string());
  if (!wait_until(
          [&] {
            // xdotool() keeps only the first line, so the first matching window id is taken; empty
            // output means no window yet and the poll goes on.
            window_ = xdotool({"search", "--onlyvisible", "--classname", "^git-client$"});
            return !window_.empty();
          },
          timeout)) {
    give_up("no window was shown");
    return false;
  }
  const std::string name = fs::path(repo_).filename().string();
  // The title must begin with the repository folder's name and an em dash; for a repository at
  // /tmp/x/work that is "work — ".
  if (!wait_until([&] { return title().starts_with(name + " \u2014 "); }, timeout)) {
    give_up("the title never named the repository: \"" + title() + "\"");
    return false;
  }
  // Focus only a mapped window (an unmapped one refuses it, and keys would go nowhere), and
  // check it took: there is no window manager to give it.
  if (!wait_until(
          [&] {
            // Focus is requested again on every try, because a request made before the window is
            // mapped is refused.
            xdotool({"windowfocus", window_});
            return xdotool({"getwindowfocus"}) == window_;
          },
          timeout)) {
    give_up("the window never took the keyboard focus");
    return false;
  }
  return true;
}

void ProgramWindow::give_up(std::string why) {
  gave_up_ = std::move(why);
  // Where a hung program waits, for a failure seen only on another machine.
  if (!program_ || !program_->running() || !varo_ui::testing::program_exists("gdb")) return;
  const auto r = run_process(
      {"gdb", "-batch", "-p", std::to_string(program_->pid()), "-ex", "thread apply all bt"});
  gave_up_ += "\nthe program's threads:";
  // Only thread headers and stack frames are kept, dropping gdb's other output.
  for (const std::string& line : output_lines(r.out)) {
    if (line.starts_with("Thread ") || line.starts_with("#")) gave_up_ += "\n" + line;
  }
}

std::string ProgramWindow::xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto r = run_process(argv, {{"DISPLAY", x_.display()}});
  // Keeps the text up to the first newline; output with no newline is returned whole, and empty
  // output gives "".
  return r.out.substr(0, r.out.find('\n'));
}

std::string ProgramWindow::title() {
  return xdotool({"getwindowname", window_});
}

void ProgramWindow::key(const std::string& keys) {
  // A 40 ms delay between keys, so a chord such as "ctrl+shift+p" or a sequence of keys is sent at
  // a pace the program can take in.
  xdotool({"key", "--delay", "40", keys});
}

bool ProgramWindow::key_and_await_field(const std::string& keys) {
  const long before = frames();
  key(keys);
  // Waits for two more frames within 20 s; false when they never come.
  return wait_until([&] { return frames() >= before + 2; }, 20s);
}

long ProgramWindow::frames() const {
  long count = 0;
  // The whole stderr file is read and counted on each call, so each call costs more as the log
  // grows.
  for (const std::string& line :
       output_lines(varo_ui::testing::read_file((dir_ / "program.err").string()))) {
    if (line.starts_with("frame ")) ++count;
  }
  return count;
}

void ProgramWindow::type(const std::string& text) {
  // 20 ms between typed characters.
  xdotool({"type", "--delay", "20", text});
}

void ProgramWindow::click(varo_ui::Point p) {
  // Coordinates are relative to the window and truncated to whole pixels.
  xdotool({"mousemove", "--window", window_, std::to_string(static_cast<int>(p.x)),
           std::to_string(static_cast<int>(p.y))});
  xdotool({"click", "1"});
}

void ProgramWindow::double_click(varo_ui::Point p) {
  xdotool({"mousemove", "--window", window_, std::to_string(static_cast<int>(p.x)),
           std::to_string(static_cast<int>(p.y))});
  xdotool({"click", "--repeat", "2", "--delay", "120", "1"});
}

void ProgramWindow::click_with(const std::string& modifier, varo_ui::Point p) {
  xdotool({"mousemove", "--window", window_, std::to_string(static_cast<int>(p.x)),
           std::to_string(static_cast<int>(p.y))});
  // The modifier is pressed and released in the same xdotool run as the click, so it is held only
  // for that click.
  xdotool({"keydown", modifier, "click", "1", "keyup", modifier});
}

std::string ProgramWindow::screenshot() {
  const std::string shot = (dir_ / "shot.png").string();
  // Each screenshot overwrites the same shot.png in the test folder.
  run_process({"import", "-window", window_, shot}, {{"DISPLAY", x_.display()}});
  return shot;
}

varo_ui::Color ProgramWindow::pixel(varo_ui::Point p) {
  const std::string shot = screenshot();
  const std::string at = "p{" + std::to_string(static_cast<int>(p.x)) + "," +
                         std::to_string(static_cast<int>(p.y)) + "}";
  // The fx expression samples the pixel at p and scales each 0…1 channel to an integer; a red of
  // 0.5 gives 127.
  const auto r = run_process(
      {"convert", shot, "-format",
       "%[fx:int(255*" + at + ".r)] %[fx:int(255*" + at + ".g)] %[fx:int(255*" + at + ".b)]",
       "info:"});
  int red = 0;
  int green = 0;
  int blue = 0;
  // If convert prints nothing parseable, the channels stay 0 and the result is black.
  std::sscanf(r.out.c_str(), "%d %d %d", &red, &green, &blue);
  // Back to 0…1, with full alpha; 127 becomes about 0.498.
  return {red / 255.0, green / 255.0, blue / 255.0, 1};
}

std::string ProgramWindow::signature(const varo_ui::Rect& r) {
  const std::string shot = screenshot();
  // ImageMagick geometry WxH+X+Y; a rectangle at (10, 20) that is 100 wide and 30 high gives
  // "100x30+10+20".
  const auto geometry = std::to_string(static_cast<int>(r.width())) + "x" +
                        std::to_string(static_cast<int>(r.height())) + "+" +
                        std::to_string(static_cast<int>(r.x0)) + "+" +
                        std::to_string(static_cast<int>(r.y0));
  // +repage drops the crop's offset, and "%#" prints a hash of the pixels, so equal content gives
  // equal text.
  return run_process({"convert", shot, "-crop", geometry, "+repage", "-format", "%#", "info:"}).out;
}

bool ProgramWindow::shows_other_than(const varo_ui::Rect& r, const std::string& before) {
  // Polls with fresh screenshots for up to 20 s until the region's hash differs from the one
  // given.
  return wait_until([&] { return signature(r) != before; }, 20s);
}

bool ProgramWindow::pixel_becomes(varo_ui::Point p, const varo_ui::Color& colour) {
  // Polls for up to 20 s until the pixel matches the colour within 0.03, as near() judges it.
  return wait_until([&] { return near(pixel(p), colour, 0.03); }, 20s);
}

std::string ProgramWindow::errors() const {
  // The reason open gave up comes first, when there is one.
  std::string errors = gave_up_.empty() ? "" : "gave up: " + gave_up_ + "\n";
  for (const std::string& line :
       output_lines(varo_ui::testing::read_file((dir_ / "program.err").string()))) {
    if (!line.starts_with("frame ")) errors += line + "\n";
  }
  return errors;
}

int ProgramWindow::stop() {
  // Sends SIGTERM and waits up to 10 s; 0 when the program was never started.
  return program_ ? program_->stop(SIGTERM, 10s) : 0;
}

}  // namespace git_client::testing
