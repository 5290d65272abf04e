// Frame time of the main window's busiest screens at 1280 × 800: the History screen with a full
// history window, and the Changes screen with a long diff. Each frame is the application's
// layout and draw into an off-screen picture, with the text cache warm as in a running window.
// The sizes are parameters so that one can see the time stays flat as the data grows.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <fmt/core.h>

#include <cstdlib>
#include <memory>

#include "app/git_client_app.hpp"
#include "diff/diff_model.hpp"
#include "screenshots/sample_repository.hpp"
#include "varo_ui/image.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

namespace {

using git_client::GitClientApp;

// A history of `n` commits on three lanes that fork and merge every 40 commits.
std::vector<git_client::CommitInfo> history(std::size_t n) {
  std::vector<git_client::CommitInfo> commits(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto& c = commits[i];
    c.id = fmt::format("{:040x}", i * 7919 + 1);
    c.summary = fmt::format("Change number {} to the render pipeline and its caches", i);
    c.author_name = i % 3 == 0 ? "Maren Holt" : (i % 3 == 1 ? "Tomas Lind" : "Ines Varga");
    c.author_email = "dev" + std::to_string(i % 3) + "@example.org";
    c.relative_time = fmt::format("{} days ago", i / 4);
    c.body = "A body line explaining why.";
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    commits[i].parents.push_back(commits[i + 1].id);
    if (i % 40 == 0 && i + 5 < n) commits[i].parents.push_back(commits[i + 5].id);
    if (i % 10 == 0) commits[i].refs.push_back({fmt::format("v{}.0", i), git_client::RefKind::Tag});
  }
  return commits;
}

git_client::DiffModel long_diff(std::size_t lines) {
  git_client::DiffModel model;
  model.path = "src/render/scene.rs";
  model.language = "rust";
  uint32_t old_line = 1;
  uint32_t new_line = 1;
  for (std::size_t i = 0; i < lines; ++i) {
    git_client::DiffLine line;
    line.hunk = i / 50;
    if (i % 50 == 0) {
      model.hunks.push_back({"@@", i, std::min(i + 50, lines), old_line, new_line, ""});
      line.kind = git_client::DiffLineKind::HunkHeader;
      line.text = fmt::format("@@ -{},49 +{},49 @@ impl Scene {{", old_line, new_line);
    } else if (i % 7 == 3) {
      line.kind = git_client::DiffLineKind::Removed;
      line.old_line = old_line++;
      line.text = fmt::format("        let value_{} = self.layers[{}].encode(&mut encoder);", i, i);
    } else if (i % 7 == 4) {
      line.kind = git_client::DiffLineKind::Added;
      line.new_line = new_line++;
      line.text = fmt::format(
          "        let value_{} = self.layers[{}].encode_with(&mut encoder, \"pass\");", i, i);
    } else {
      line.kind = git_client::DiffLineKind::Context;
      line.old_line = old_line++;
      line.new_line = new_line++;
      line.text =
          fmt::format("        if self.dirty {{ return Some({}); }} // keep layer {}", i, i);
    }
    model.lines.push_back(std::move(line));
  }
  return model;
}

struct Window {
  explicit Window(std::unique_ptr<GitClientApp> owned) : app(std::move(owned)) {}

  std::unique_ptr<GitClientApp> app;
  varo_ui::Image image{1280, 800};
  varo_ui::TextRenderer text;
  varo_ui::Theme theme = varo_ui::Theme::dark();

  void frame() {
    text.begin_frame();
    cairo_t* cr = cairo_create(image.surface());
    {
      varo_ui::Scene scene(cr, 1.0);
      app->layout({0, 0, 1280, 800});
      app->draw(scene, text, theme);
    }
    cairo_destroy(cr);
  }
};

void run(benchmark::State& state, Window& window) {
  for (int i = 0; i < 3; ++i) window.frame();  // warm the text cache as a running window has
  for (auto _ : state) window.frame();
}

void BM_HistoryScreen(benchmark::State& state) {
  ::unsetenv("GIT_CLIENT_SCREEN");
  auto snapshot = git_client::sample_snapshot();
  snapshot.commits = history(static_cast<std::size_t>(state.range(0)));
  Window window{std::make_unique<GitClientApp>(std::move(snapshot))};
  window.app->set_screen(git_client::Screen::History);
  window.app->select_commit(3);
  run(state, window);
}
BENCHMARK(BM_HistoryScreen)
    ->Arg(50)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ChangesScreen(benchmark::State& state) {
  ::unsetenv("GIT_CLIENT_SCREEN");
  auto snapshot = git_client::sample_snapshot();
  const auto& file = snapshot.staged.front();
  snapshot.diffs[{file.path, true}] = long_diff(static_cast<std::size_t>(state.range(0)));
  Window window{std::make_unique<GitClientApp>(std::move(snapshot))};
  window.app->set_screen(git_client::Screen::Changes);
  window.app->set_diff_scroll(18.0 * 200);  // below the first rows, inside the shortest diff
  run(state, window);
}
BENCHMARK(BM_ChangesScreen)
    ->Arg(500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
