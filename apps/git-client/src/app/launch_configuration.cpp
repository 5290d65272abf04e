/*
 * Builds the launch specification that the varo_ui launcher runs for this app: its command-line
 * options, the one-shot modes tried before any window opens, the window factories for a repository
 * or the demo, and the window defaults. The launcher asks pre_launch first, and a handled outcome
 * ends the launch there. Otherwise prepare starts resolving a repository root from
 * repository_to_open, and a root factory builds the application with background timing.
 */
#include "app/launch_configuration.hpp"

#include <fmt/core.h>

#include <optional>

#include "app/build_application.hpp"
#include "app/environment.hpp"
#include "app/screenshot_mode.hpp"
#include "app/stage_commit_mode.hpp"
#include "settings/view_settings.hpp"
#include "workers/repository_root.hpp"

namespace git_client {

std::string version_line() {
  return fmt::format("git-client {}", GC_VERSION);
}

varo_ui::launch::PreLaunchOutcome pre_launch(const varo_ui::launch::LaunchArgs& args) {
  // --version is checked first, so it wins over any other option given with it; it prints and
  // reports handled, so no window is built.
  if (args.flag(VERSION_OPTION)) {
    fmt::print("{}\n", version_line());
    return varo_ui::launch::PreLaunchOutcome::handled();
  }
  // When both are given, --stage-commit wins over --shots-narrow.
  if (auto message = args.value(STAGE_COMMIT_OPTION)) return run_stage_commit_mode(*message);
  if (auto path = args.value(SHOTS_NARROW_OPTION)) {
    return run_screenshot_mode(*path, args.keep_open());
  }
  // Not handled lets the launcher continue into a normal windowed launch.
  return varo_ui::launch::PreLaunchOutcome::not_handled();
}

namespace {

// The repository the root factories below will open, if any.
std::optional<std::string> repository_to_open(const varo_ui::launch::LaunchArgs& args) {
  // In demo mode a positional PATH is ignored, and only a repository named by the environment goes
  // on to the checks below; outside demo mode a positional PATH is returned at once and skips
  // them.
  if (args.demo()) {
    if (!environment::present(environment::REPO)) return std::nullopt;
  } else if (!args.positionals().empty()) {
    return args.positionals().front();
  }
  // A selected sample means no repository is opened, even when a start path exists.
  if (environment::sample_selected()) return std::nullopt;
  return environment::repository_start_path();
}

}  // namespace

void configure(varo_ui::app::App& app) {
  app.set_window_title(APP_TITLE);
  register_view_action_handler(app.action_registry_mut());
}

varo_ui::launch::LaunchSpec make_launch_spec() {
  varo_ui::launch::LaunchSpec spec;
  spec.app_id = std::string(APP_ID);
  spec.value_options = {std::string(STAGE_COMMIT_OPTION), std::string(SHOTS_NARROW_OPTION)};
  spec.flag_options = {std::string(VERSION_OPTION)};
  // Together with positional_name, this accepts at most one PATH argument.
  spec.most_positionals = 1;
  spec.positional_name = "PATH";
  // A path on the command line wins over the environment's choice of repository.
  spec.root_factory = [](const varo_ui::launch::LaunchArgs& args) {
    if (!args.positionals().empty()) {
      return std::unique_ptr<varo_ui::Root>(
          build_application_at(args.positionals().front(), Timing::Background));
    }
    return std::unique_ptr<varo_ui::Root>(build_application(Timing::Background));
  };
  // The demo window ignores the arguments entirely.
  spec.second_factory = [](const varo_ui::launch::LaunchArgs&) {
    return std::unique_ptr<varo_ui::Root>(build_demo_application(Timing::Background));
  };
  spec.configure = configure;
  spec.pre_launch = pre_launch;
  spec.prepare = [](const varo_ui::launch::LaunchArgs& args) {
    // When repository_to_open yields nothing, prepare starts no resolution.
    if (auto path = repository_to_open(args)) begin_resolving_repository_root(*path);
  };
  spec.initial_size = [] { return varo_ui::Size{1280, 800}; };
  spec.open_store = varo_ui::persist::open;
  spec.start_fullscreen = false;
  spec.input_method = true;
  spec.hidpi = true;
  return spec;
}

}  // namespace git_client
