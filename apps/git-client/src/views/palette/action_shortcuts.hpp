#pragma once

#include <string_view>

namespace git_client {

// The key that does in the window what the palette action `action_id` does, as the palette
// shows it beside the action ("Space", "Ctrl+Enter"); empty for an action without a key.
std::string_view action_shortcut(std::string_view action_id);

}  // namespace git_client
