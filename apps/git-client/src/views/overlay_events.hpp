#pragma once

#include <variant>

#include "varo_ui/event.hpp"

namespace git_client {

// Window events an open overlay (palette, chooser, dialog) lets through to the window below:
// the window must still follow its size and focus while the overlay has the keyboard.
inline bool passes_under_overlay(const varo_ui::Event& event) {
  return std::holds_alternative<varo_ui::WindowResized>(event) ||
         std::holds_alternative<varo_ui::WindowFocusChanged>(event);
}

}  // namespace git_client
