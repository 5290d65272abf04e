// One diff line of 1 MB and 10 MB drawn in the diff view at 1280 × 800, the first frame (the
// text cache cold, as when the file is opened) and the following ones (warm). Counters:
// frame_held_MB is the memory the frame's layouts hold when it ends (malloc's bytes in use after
// the frame, less those before it), process_peak_MB the process's peak resident memory, which
// includes the model with its line. Neither may grow with the line.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <string>

#include "diff/diff_model.hpp"
#include "varo_ui/image.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"
#include "views/diff_view.hpp"

namespace {

using git_client::DiffLineKind;

double peak_resident_mb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

double allocated_mb() {
  return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

git_client::DiffModel one_long_line(std::size_t bytes) {
  git_client::DiffModel model;
  model.path = "data/minified.js";
  model.language = "js";
  model.hunks.push_back({"", 0, 3, 1, 1});
  model.lines.push_back({"@@ -1 +1 @@", {}, {}, 0, DiffLineKind::HunkHeader});
  model.lines.push_back({"var a = 1;", 1, {}, 0, DiffLineKind::Removed});
  std::string line;
  line.reserve(bytes + 32);
  while (line.size() < bytes) line += "function f(a){return a+\"x\"}; ";
  model.lines.push_back({std::move(line), {}, 1, 0, DiffLineKind::Added});
  return model;
}

struct Frame {
  varo_ui::Image image{1280, 800};
  varo_ui::Theme theme = varo_ui::Theme::dark();

  void draw(varo_ui::TextRenderer& text, const git_client::DiffModel& model) {
    text.begin_frame();
    cairo_t* cr = cairo_create(image.surface());
    {
      varo_ui::Scene scene(cr, 1.0);
      git_client::draw_diff_view(scene, text, theme, {0, 0, 1280, 800},
                                 {model, false, std::nullopt, std::nullopt, false, true, 0});
    }
    cairo_destroy(cr);
  }
};

void BM_LongLineFirstFrame(benchmark::State& state) {
  const auto model = one_long_line(static_cast<std::size_t>(state.range(0)));
  Frame frame;
  double held = 0;
  for (auto _ : state) {
    const double before = allocated_mb();
    varo_ui::TextRenderer text;  // cold: the line is shaped in this frame
    frame.draw(text, model);
    held = std::max(held, allocated_mb() - before);
  }
  state.counters["frame_held_MB"] = held;
  state.counters["process_peak_MB"] = peak_resident_mb();
}
BENCHMARK(BM_LongLineFirstFrame)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

void BM_LongLineWarmFrame(benchmark::State& state) {
  const auto model = one_long_line(static_cast<std::size_t>(state.range(0)));
  Frame frame;
  varo_ui::TextRenderer text;
  const double before = allocated_mb();
  for (int i = 0; i < 3; ++i) frame.draw(text, model);
  for (auto _ : state) frame.draw(text, model);
  state.counters["frame_held_MB"] = allocated_mb() - before;
  state.counters["process_peak_MB"] = peak_resident_mb();
}
BENCHMARK(BM_LongLineWarmFrame)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
