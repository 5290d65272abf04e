// Renders every screen of the demonstration repository, wide and narrow, in each theme, into a
// folder of PNG files: `git-client-shots <folder>`. History also appears with a changed file's
// diff of the newest commit, and with a history whose graph is 50 lanes wide.
#include <fmt/core.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/catalogs.hpp"
#include "app/git_client_app.hpp"
#include "app/window/find_bar.hpp"
#include "screenshots/sample_repository.hpp"
#include "screenshots/wide_history.hpp"
#include "settings/view_settings.hpp"
#include "varo_ui/frame_harness.hpp"
#include "varo_ui/state.hpp"

namespace {

using git_client::GitClientApp;
using git_client::Screen;

struct Size {
  const char* name;
  int width;
  int height;
};

struct NamedTheme {
  const char* name;
  varo_ui::Theme theme;
};

const char* screen_name(Screen screen) {
  switch (screen) {
    case Screen::Changes:
      return "changes";
    case Screen::History:
      return "history";
    case Screen::Branches:
      break;
  }
  return "branches";
}

int render(const std::filesystem::path& folder) {
  for (const char* name : {"GIT_CLIENT_REPO", "GIT_CLIENT_SAMPLE", "GIT_CLIENT_SCREEN",
                           "GIT_CLIENT_SPLIT", "GIT_CLIENT_FLAP_OPEN"}) {
    ::unsetenv(name);
  }
  (void)git_client::install_message_catalogs();
  std::filesystem::create_directories(folder);
  // "small" is below the 420-pixel width class edge, where the header takes three rows.
  const Size sizes[] = {{"wide", 1280, 800}, {"narrow", 680, 860}, {"small", 400, 760}};
  const NamedTheme themes[] = {{"dark", varo_ui::Theme::dark()},
                               {"light", varo_ui::Theme::light()},
                               {"high-contrast", varo_ui::Theme::high_contrast()}};
  int failures = 0;
  for (const auto& size : sizes) {
    for (const auto& theme : themes) {
      for (int shot = 0; shot < 7; ++shot) {
        // Three screens, the window with no repository open, History searching, History
        // showing the diff of one of the newest commit's changed files, then History of a wide
        // graph.
        const bool empty = shot == 3;
        const bool search = shot == 4;
        const bool commit_diff = shot == 5;
        const bool wide_graph = shot == 6;
        const Screen screen = empty                                   ? Screen::Changes
                              : (search || commit_diff || wide_graph) ? Screen::History
                                                                      : static_cast<Screen>(shot);
        auto owned = std::make_unique<GitClientApp>(wide_graph ? git_client::wide_history_snapshot()
                                                               : git_client::sample_snapshot());
        GitClientApp& app = *owned;
        app.set_screen(screen);
        app.set_no_repository(empty);
        if (search) git_client::find_bar::search_history(app, "pipeline");
        if (commit_diff) {
          app.select_commit(0);
          app.select_commit_file(0);
          app.window_memory().reveal_selection = true;  // as a press on the row does
        }
        // On a narrow window the navigation pane is shown open, as a reader expects to see it.
        // The commit's diff is shown with the pane closed, as after choosing the commit.
        if (size.width < 760) {
          app.force_navigation(commit_diff ? varo_ui::FlapForce::Closed : varo_ui::FlapForce::Open);
        }
        auto state = varo_ui::state::State::create();
        git_client::register_view_action_handler(state.app().action_registry_mut());
        auto harness = varo_ui::FrameHarness::new_with_theme(std::move(state), std::move(owned),
                                                             size.width, size.height, theme.theme);
        const auto path = folder / fmt::format("{}-{}-{}.png",
                                               empty         ? "empty"
                                               : search      ? "history-search"
                                               : commit_diff ? "commit-diff"
                                               : wide_graph  ? "history-wide-graph"
                                                             : screen_name(screen),
                                               size.name, theme.name);
        // The chosen file's row is scrolled into view by the first frame; the second shows it.
        if (commit_diff) (void)harness.render();
        auto written = harness.render_png(path);
        if (!written) {
          std::fprintf(stderr, "could not write %s: %s\n", path.c_str(),
                       written.error().display().c_str());
          ++failures;
          continue;
        }
        std::printf("%s\n", path.c_str());
      }
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: git-client-shots <folder>\n");
    return 2;
  }
  return render(argv[1]);
}
