// The History list's frame far down a long history and with a wide lane graph, drawn through the
// scene at 1280 × 800 as the window draws it. With GC_BENCH_REPO set, the long history is that
// repository's, read page by page as scrolling reads it; otherwise a generated one.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/repository_open.hpp"
#include "repository/history.hpp"
#include "repository/history_pages.hpp"
#include "screenshots/wide_history.hpp"
#include "varo_ui/image.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"
#include "views/history_panel.hpp"

namespace {

using namespace git_client;
using CairoContext = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// Index of the first row drawn in the scrolled frame. Both the generated history and the paged
// history extend 400 rows past it.
constexpr size_t kScrolledTo = 10'000;

// Without GC_BENCH_REPO, this generates 10,400 rows. The first HISTORY_WINDOW rows go through
// reset and the rest are appended in HISTORY_PAGE slices, so the result is built the way paging
// builds it. With the variable set, the window is loaded from the repository and then paged from
// the same path. On a failure the benchmark is skipped and the partly filled history is returned.
LoadedHistory long_history(benchmark::State& state) {
  LoadedHistory history;
  const char* path = std::getenv("GC_BENCH_REPO");
  if (path == nullptr) {
    auto rows = generated_history(kScrolledTo + 400, 6);
    history.reset(std::vector<CommitInfo>(rows.begin(), rows.begin() + HISTORY_WINDOW));
    for (size_t at = HISTORY_WINDOW; at < rows.size(); at += HISTORY_PAGE) {
      // The clamp makes the last slice end at the final row rather than a whole page past it.
      const size_t end = std::min(rows.size(), at + HISTORY_PAGE);
      history.append(std::vector<CommitInfo>(rows.begin() + at, rows.begin() + end));
    }
    return history;
  }
  ensure_libgit2();
  auto repo = open_repository(path);
  if (!repo) {
    state.SkipWithError("GC_BENCH_REPO is no repository");
    return history;
  }
  history.reset(load_history_window(repo->get(), collect_ref_labels(repo->get())));
  auto pager = HistoryPager::open(path, history.window_ids());
  if (!pager) {
    state.SkipWithError("the history cannot be paged");
    return history;
  }
  // Paging stops at 10,400 commits or when the history ends. Texts far from rows 10,000 to 10,012
  // are dropped after every page, while the history is still being read.
  while (history.commits().size() < kScrolledTo + 400 && !(*pager)->ended()) {
    history.append((*pager)->next_page());
    history.drop_far_texts(kScrolledTo, kScrolledTo + 12, 4);
  }
  return history;
}

// The image, text renderer and theme are built once, outside timing. Each timed iteration begins a
// text frame and draws through a fresh cairo context. The scroll offset is `first_row` row
// heights; for example, with a `first_row` of 10,000 it is 10,000 × HISTORY_ROW_HEIGHT.
void draw_list(benchmark::State& state, const std::vector<CommitInfo>& commits,
               const GraphLayout& layout, size_t first_row) {
  const varo_ui::Theme theme = varo_ui::Theme::dark();
  varo_ui::Image image(kWidth, kHeight);
  varo_ui::TextRenderer text;
  const varo_ui::Rect pane{0, 56, 420, kHeight};
  const CommitListInput input{commits,       layout,
                              first_row + 2, HISTORY_ROW_HEIGHT * static_cast<double>(first_row),
                              "main",        "Loading\u2026"};
  for (auto _ : state) {
    text.begin_frame();
    CairoContext cr{cairo_create(image.surface()), &cairo_destroy};
    {
      varo_ui::Scene scene(cr.get(), 1.0);
      benchmark::DoNotOptimize(draw_commit_list(scene, text, theme, pane, input));
    }
    // The flush makes cairo finish the frame's drawing inside the timed iteration.
    cairo_surface_flush(image.surface());
  }
  state.counters["rows"] = static_cast<double>(commits.size());
  state.counters["lanes"] = static_cast<double>(layout.width);
}

void BM_HistoryFrameScrolledTo10000(benchmark::State& state) {
  const LoadedHistory history = long_history(state);
  // When the history holds 10,000 rows or fewer, the function returns without drawing, so no
  // scrolled frame exists to time.
  if (history.commits().size() <= kScrolledTo) return;
  draw_list(state, history.commits(), history.layout(), kScrolledTo);
}
BENCHMARK(BM_HistoryFrameScrolledTo10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_HistoryFrame50Lanes(benchmark::State& state) {
  // One window of generated commits with the second argument at 50, drawn from row 200.
  auto commits = generated_history(HISTORY_WINDOW, 50);
  const GraphLayout layout = layout_graph(commits);
  draw_list(state, commits, layout, 200);
}
BENCHMARK(BM_HistoryFrame50Lanes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
