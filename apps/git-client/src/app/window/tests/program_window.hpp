#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "private_x_server.hpp"
#include "subprocess.hpp"
#include "varo_ui/color.hpp"
#include "varo_ui/geometry.hpp"

namespace git_client::testing {

// The real program in its own window on a private X server, driven by xdotool as a user would
// drive it. Its settings and its output live under a folder of the test's.
class ProgramWindow {
 public:
  // How the program counts a second click: as the display does (500 ms), or never as a double
  // click, since xdotool clicks again as soon as the window answered, faster than a person.
  enum class Clicks { EachOnItsOwn, AsTheDisplayCountsThem };
  ProgramWindow(std::string repo, std::filesystem::path dir, std::string screen = "1600x1000x24",
                Clicks clicks = Clicks::EachOnItsOwn);

  // Empty when every tool the window tests need is installed, else what is missing.
  static std::string missing_tools();

  // Starts the program; true once its window is shown, names the repository in its title and
  // has the keyboard focus.
  // The title changes only when the first snapshot has been read, and the window appears
  // before that, so input sent earlier would reach empty lists (on a loaded machine, or under
  // a sanitizer, the load can take seconds).
  bool open(std::chrono::milliseconds timeout = std::chrono::seconds(60));

  void key(const std::string& keys);
  // Presses keys that open or focus a text field and waits until the window has drawn it, as a
  // user sees the field before typing: the window takes typed text from the frame that shows a
  // focused field on, so characters sent together with the key would be lost. Two frames after
  // the key: the first may have begun before it; the focused field's caret keeps them coming.
  bool key_and_await_field(const std::string& keys);
  void type(const std::string& text);
  void click(varo_ui::Point p);
  // Two clicks 120 ms apart: a double click.
  void double_click(varo_ui::Point p);
  // A click with `modifier` ("shift", "ctrl") held.
  void click_with(const std::string& modifier, varo_ui::Point p);
  // Runs xdotool with `args` on this display; its first line of output.
  std::string xdotool(const std::vector<std::string>& args);

  // The colour at a window position, as 0…1 components.
  varo_ui::Color pixel(varo_ui::Point p);
  // A fingerprint of what a window rectangle shows, to see a label change.
  std::string signature(const varo_ui::Rect& r);
  bool shows_other_than(const varo_ui::Rect& r, const std::string& before);
  bool pixel_becomes(varo_ui::Point p, const varo_ui::Color& colour);

  const std::filesystem::path& config_home() const { return config_; }
  // What the program printed other than its frame log, after why `open` gave up if it did.
  std::string errors() const;
  // Asks the program to quit; its exit status.
  int stop();

 private:
  // Records why `open` gave up, with the threads of the program when it still runs.
  void give_up(std::string why);
  std::string title();
  // Frames presented so far, from the program's frame log.
  long frames() const;
  std::string screenshot();

  std::string repo_;
  std::filesystem::path dir_;
  std::filesystem::path config_;
  std::string screen_;
  Clicks clicks_;
  varo_ui::testing::PrivateXServer x_;
  std::unique_ptr<varo_ui::testing::BackgroundProcess> program_;
  std::string window_;
  std::string gave_up_;
};

}  // namespace git_client::testing
