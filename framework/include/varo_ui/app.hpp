#pragma once

#include <string>
#include <string_view>

#include "varo_actions/registry.hpp"
#include "varo_ui/theme.hpp"

namespace varo_ui::app {

// The framework's application handle: what the configure hook and the root object may change
// about the running application. The event loop reads it after every frame.
class App {
 public:
  explicit App(std::string app_id = {}) : app_id_(std::move(app_id)) {}

  const std::string& app_id() const { return app_id_; }

  void set_window_title(std::string_view title) { title_ = title; }
  const std::string& window_title() const { return title_; }

  void set_theme(Theme theme) { theme_ = std::move(theme); }
  const Theme& theme() const { return theme_; }

  // Handlers of action kinds the framework applies to the document store itself.
  varo_actions::ActionRegistry& action_registry_mut() { return registry_; }
  const varo_actions::ActionRegistry& action_registry() const { return registry_; }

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
  varo_actions::ActionRegistry registry_;
};

}  // namespace varo_ui::app
