#pragma once

#include <cstdio>
#include <string>

#include "varo_ui/launch.hpp"
#include "varo_ui/theme.hpp"

namespace git_client {

inline constexpr int SHOT_WIDTH = 680;
inline constexpr int SHOT_HEIGHT = 860;

// VARO_SHOTS_THEME: "light", "high-contrast", else dark.
varo_ui::Theme shot_theme();

// "--shots-narrow PATH": renders one narrow frame off-screen into the PNG at PATH, of the sample
// repository unless GIT_CLIENT_REPO names one, with the navigation pane open. Handled unless the
// window should open afterwards (`keep_open`).
varo_ui::launch::PreLaunchOutcome run_screenshot_mode(const std::string& path, bool keep_open,
                                                      std::FILE* out = stdout);

}  // namespace git_client
