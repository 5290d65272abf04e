#include "app/launch_configuration.hpp"

#include "app/build_application.hpp"
#include "app/screenshot_mode.hpp"
#include "app/stage_commit_mode.hpp"
#include "settings/view_settings.hpp"

namespace git_client {

varo_ui::launch::PreLaunchOutcome pre_launch(const varo_ui::launch::LaunchArgs& args) {
  if (auto message = args.value(STAGE_COMMIT_OPTION)) return run_stage_commit_mode(*message);
  if (auto path = args.value(SHOTS_NARROW_OPTION)) {
    return run_screenshot_mode(*path, args.keep_open());
  }
  return varo_ui::launch::PreLaunchOutcome::not_handled();
}

void configure(varo_ui::app::App& app) {
  app.set_window_title("Git Client");
  register_view_action_handler(app.action_registry_mut());
}

varo_ui::launch::LaunchSpec make_launch_spec() {
  varo_ui::launch::LaunchSpec spec;
  spec.app_id = std::string(APP_ID);
  spec.value_options = {std::string(STAGE_COMMIT_OPTION), std::string(SHOTS_NARROW_OPTION)};
  spec.root_factory = [] {
    return std::unique_ptr<varo_ui::Root>(build_application(Timing::Background));
  };
  spec.second_factory = [] {
    return std::unique_ptr<varo_ui::Root>(build_demo_application(Timing::Background));
  };
  spec.configure = configure;
  spec.pre_launch = pre_launch;
  spec.initial_size = [] { return varo_ui::Size{1280, 800}; };
  spec.open_store = varo_ui::persist::open;
  spec.start_fullscreen = false;
  spec.input_method = true;
  spec.hidpi = true;
  return spec;
}

}  // namespace git_client
