#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/git_client_app.hpp"
#include "varo_ui/frame_harness.hpp"
#include "views/tests/view_test_support.hpp"

namespace git_client::testing {

// Unsets the variables the application reads at start and installs the en-US catalog.
class WindowEnvironment {
 public:
  WindowEnvironment();
  ~WindowEnvironment();

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// An application drawn into a canvas at any (fractional) window size, with events delivered as
// the window would.
class WindowDriver {
 public:
  explicit WindowDriver(std::unique_ptr<GitClientApp> app, double width = 1280,
                        double height = 800);

  // Lays out and draws one frame at the current size.
  void frame();
  void resize(double width, double height);
  void send(const varo_ui::Event& event);
  // A press and release at (x, y), a second after the click before: a deliberate pace.
  void click(double x, double y);
  // The same at `time` on the event clock, which the next plain click goes on from.
  void click_at(double x, double y, std::chrono::milliseconds time);
  // Two presses 120 ms apart, the second counted as a double click.
  void double_click(double x, double y);
  void key(varo_ui::Key key, char32_t character = 0);
  void type(const std::string& text);

  GitClientApp& app() { return *app_; }
  Canvas& canvas() { return *canvas_; }
  const WindowMemory& memory() const { return app_->window_memory(); }
  varo_ui::state::State& state() { return state_; }

 private:
  std::unique_ptr<GitClientApp> app_;
  varo_ui::state::State state_;
  std::unique_ptr<Canvas> canvas_;
  double width_;
  double height_;
  std::chrono::milliseconds clock_{0};
};

// Centre of a rectangle.
varo_ui::Point centre(const varo_ui::Rect& r);

}  // namespace git_client::testing
