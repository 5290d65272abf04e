#pragma once

#include <optional>
#include <string>

#include "views/window_state_types.hpp"

// The environment variables the application reads. A value that is not UTF-8 counts as unset
// unless presence alone matters.
namespace git_client::environment {

inline constexpr const char* REPO = "GIT_CLIENT_REPO";
inline constexpr const char* SAMPLE = "GIT_CLIENT_SAMPLE";
inline constexpr const char* SCREEN = "GIT_CLIENT_SCREEN";
inline constexpr const char* SPLIT = "GIT_CLIENT_SPLIT";
inline constexpr const char* FLAP_OPEN = "GIT_CLIENT_FLAP_OPEN";
inline constexpr const char* SHOTS_THEME = "VARO_SHOTS_THEME";

// The variable's value when set and valid UTF-8.
std::optional<std::string> text(const char* name);
// Whether the variable is set at all (any value, also empty or not UTF-8).
bool present(const char* name);

// GIT_CLIENT_SAMPLE set to anything but "0" and "".
bool sample_selected();
// GIT_CLIENT_SCREEN: "history" and "panels" exactly; anything else is Changes.
Screen start_screen();
// GIT_CLIENT_FLAP_OPEN set to anything but "0" and "".
bool flap_forced_open();
// GIT_CLIENT_SPLIT set to any value.
bool split_forced();

// The current working directory, bytes as the system gives them.
std::optional<std::string> current_directory();
// GIT_CLIENT_REPO, else the current working directory, else ".".
std::string repository_start_path();

}  // namespace git_client::environment
