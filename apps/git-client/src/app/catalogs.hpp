#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "varo_ui/result.hpp"

namespace git_client {

inline constexpr std::string_view DEFAULT_LOCALE = "en-US";

// The compiled-in message catalogs, in the order "en-US", "de-DE".
const std::vector<std::pair<std::string, std::string>>& message_catalogs();

// Installs them for the system locale.
varo_ui::Status install_message_catalogs();

}  // namespace git_client
