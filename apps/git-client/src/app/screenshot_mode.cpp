/*
 * Renders one off-screen frame of the whole application into a PNG for scripted screenshots, then
 * prints where it went. Environment variables are set before build_application runs, so the
 * application it builds reads them and shows the sample repository with the navigation pane open.
 * The theme is chosen from the environment too.
 */
#include "app/screenshot_mode.hpp"

#include <fmt/core.h>

#include <cstdlib>

#include "app/build_application.hpp"
#include "app/environment.hpp"
#include "varo_ui/frame_harness.hpp"
#include "varo_ui/state.hpp"

namespace git_client {

varo_ui::Theme shot_theme() {
  auto name = environment::text(environment::SHOTS_THEME);
  if (name == "light") return varo_ui::Theme::light();
  if (name == "high-contrast") return varo_ui::Theme::high_contrast();
  return varo_ui::Theme::dark();
}

varo_ui::launch::PreLaunchOutcome run_screenshot_mode(const std::string& path, bool keep_open,
                                                      std::FILE* out) {
  // setenv with overwrite 1 replaces any value already set; the sample repository is asked for
  // only when no repository is named.
  if (!environment::present(environment::REPO)) ::setenv(environment::SAMPLE, "1", 1);
  ::setenv(environment::FLAP_OPEN, "1", 1);
  std::unique_ptr<varo_ui::Root> root = build_application();
  varo_ui::Status written;
  {
    // The harness is confined to this block, so it is destroyed before anything is printed or
    // returned.
    auto harness = varo_ui::FrameHarness::new_with_theme(
        varo_ui::state::State::create(), std::move(root), SHOT_WIDTH, SHOT_HEIGHT, shot_theme());
    written = harness.render_png(path);
  }
  // The harness returns a write failure instead of reporting it; claiming a shot that was not
  // written would mislead whoever scripts this mode.
  if (!written) {
    return varo_ui::launch::PreLaunchOutcome::failure("could not write shot to " + path + ": " +
                                                      written.error().display());
  }
  fmt::print(out, "git_client: wrote shot to {}\n", path);
  std::fflush(out);
  return keep_open ? varo_ui::launch::PreLaunchOutcome::not_handled()
                   : varo_ui::launch::PreLaunchOutcome::handled();
}

}  // namespace git_client
