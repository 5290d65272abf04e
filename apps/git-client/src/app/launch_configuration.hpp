#pragma once

#include <string>
#include <string_view>

#include "varo_ui/app.hpp"
#include "varo_ui/launch.hpp"

namespace git_client {

// Reverse-domain application identifier; names the settings folder.
inline constexpr std::string_view APP_ID = "org.varo.gitclient";
static_assert(APP_ID.size() == 18);

inline constexpr std::string_view STAGE_COMMIT_OPTION = "--stage-commit";
inline constexpr std::string_view SHOTS_NARROW_OPTION = "--shots-narrow";
inline constexpr std::string_view VERSION_OPTION = "--version";

// "git-client 0.2.0": what --version prints.
std::string version_line();

// The one-shot modes: "--version", then "--stage-commit", then "--shots-narrow"; else a normal
// launch.
varo_ui::launch::PreLaunchOutcome pre_launch(const varo_ui::launch::LaunchArgs& args);

// Window title and the handler of view actions.
void configure(varo_ui::app::App& app);

varo_ui::launch::LaunchSpec make_launch_spec();

}  // namespace git_client
