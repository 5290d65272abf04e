/*
 * Maps palette action ids to the key labels the palette shows beside them, by a linear search of a
 * fixed table; unknown ids get an empty view.
 */
#include "views/palette/action_shortcuts.hpp"

#include <array>
#include <utility>

namespace git_client {

std::string_view action_shortcut(std::string_view action_id) {
  // The keys the window handles itself (app/window/main_window_input.cpp and window_keys.cpp).
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> keys = {{
      {"show-changes", "1"},
      {"show-history", "2"},
      {"show-branches", "3"},
      {"diff-layout", "D"},
      {"commit", "Ctrl+Enter"},
      {"stage", "Space"},
      {"unstage", "Space"},
      {"mark-resolved", "Space"},
      {"undo", "Ctrl+Z"},
      {"redo", "Ctrl+Shift+Z"},
  }};
  for (const auto& [id, key] : keys) {
    if (id == action_id) return key;
  }
  return {};
}

}  // namespace git_client
