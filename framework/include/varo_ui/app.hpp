#pragma once

#include <string>
#include <string_view>

#include "varo_ui/theme.hpp"

namespace varo_ui::app {

// The framework's application handle: what the configure hook and the root object may change
// about the running application. The event loop reads it after every frame.
//
// The action framework's registry joins this class later (action_registry_mut).
class App {
 public:
  explicit App(std::string app_id = {}) : app_id_(std::move(app_id)) {}

  const std::string& app_id() const { return app_id_; }

  void set_window_title(std::string_view title) { title_ = title; }
  const std::string& window_title() const { return title_; }

  void set_theme(Theme theme) { theme_ = std::move(theme); }
  const Theme& theme() const { return theme_; }

  // Ends the event loop after the current frame.
  void request_quit() { quit_requested_ = true; }
  bool quit_requested() const { return quit_requested_; }

  // Asks for one more frame even when nothing else changed.
  void request_redraw() { redraw_requested_ = true; }
  bool take_redraw_request() {
    const bool r = redraw_requested_;
    redraw_requested_ = false;
    return r;
  }

 private:
  std::string app_id_;
  std::string title_;
  Theme theme_ = Theme::dark();
  bool quit_requested_ = false;
  bool redraw_requested_ = false;
};

}  // namespace varo_ui::app
