// The history step on the repository named by GC_BENCH_REPO: the window as loaded (from the
// commit-graph when there is a sound one) and the library's walk alone, for comparison.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "common/git_handles.hpp"
#include "repository/history.hpp"
#include "repository/history_pages.hpp"
#include "repository/history_search.hpp"
#include "repository/history_walk.hpp"

namespace {

git_client::RepositoryPtr open_bench_repo(benchmark::State& state) {
  const char* path = std::getenv("GC_BENCH_REPO");
  if (path == nullptr) {
    state.SkipWithError("GC_BENCH_REPO is not set");
    return nullptr;
  }
  // Called before the first libgit2 call of this helper, ahead of the discover and open below.
  git_client::ensure_libgit2();
  git_client::GitBuf found;
  git_repository* raw = nullptr;
  // Discovery searches upward from the given path, and the third argument 1 lets it cross
  // filesystem boundaries, so a subdirectory of a work tree also works. Because of the short
  // circuit, the open runs only after discovery filled `found`. On either failure `raw` is still
  // null, so nothing needs freeing before skipping.
  if (git_repository_discover(found.get(), path, 1, nullptr) != 0 ||
      git_repository_open(&raw, found.get()->ptr) != 0) {
    state.SkipWithError("GC_BENCH_REPO is no repository");
    return nullptr;
  }
  return git_client::RepositoryPtr(raw);
}

}  // namespace

static void BM_HistoryWindow(benchmark::State& state) {
  auto repo = open_bench_repo(state);
  if (!repo) return;
  // Label collection sits inside the timed loop, so this figure covers reading the refs as well as
  // loading the window.
  for (auto _ : state) {
    auto labels = git_client::collect_ref_labels(repo.get());
    auto window = git_client::load_history_window(repo.get(), labels);
    benchmark::DoNotOptimize(window);
  }
}
BENCHMARK(BM_HistoryWindow)->Unit(benchmark::kMillisecond);

static void BM_HistoryOrderLibraryWalk(benchmark::State& state) {
  auto repo = open_bench_repo(state);
  if (!repo) return;
  for (auto _ : state) {
    // The tips are gathered inside the loop, so their cost is timed too. This keeps the figure
    // comparable with the window benchmark, which also starts from the refs.
    auto tips = git_client::history_tips(repo.get());
    auto order = git_client::walk_with_library(repo.get(), tips, git_client::HISTORY_WINDOW);
    benchmark::DoNotOptimize(order);
  }
}
BENCHMARK(BM_HistoryOrderLibraryWalk)->Unit(benchmark::kMillisecond);

static void BM_HistoryOrderFromCommitGraph(benchmark::State& state) {
  auto repo = open_bench_repo(state);
  if (!repo) return;
  for (auto _ : state) {
    auto order = git_client::history_order(repo.get(), git_client::HISTORY_WINDOW);
    benchmark::DoNotOptimize(order);
  }
}
BENCHMARK(BM_HistoryOrderFromCommitGraph)->Unit(benchmark::kMillisecond);

// One more page after the first 10,000 rows: the walk is kept, so a page costs its own commits.
static void BM_HistoryPageAfter10000(benchmark::State& state) {
  auto repo = open_bench_repo(state);
  if (!repo) return;
  // The pager takes the shared git directory as its path, not the work tree.
  const std::string path = git_repository_commondir(repo.get());
  auto window = git_client::history_order(repo.get(), git_client::HISTORY_WINDOW);
  std::vector<std::string> ids;
  // The pager is opened with hex ids, so the oid order of the window is converted first.
  for (const git_oid& id : window) ids.push_back(git_client::oid_hex(id));
  auto pager = git_client::HistoryPager::open(path, ids);
  if (!pager) {
    state.SkipWithError("the history cannot be paged");
    return;
  }
  while ((*pager)->rows() < 10'000 && !(*pager)->ended()) (*pager)->next_page();
  for (auto _ : state) {
    if ((*pager)->ended()) {
      state.SkipWithError("the history ended");
      return;
    }
    benchmark::DoNotOptimize((*pager)->next_page());
  }
}
// Each iteration consumes a page, so a fixed count of 20 stops the framework from choosing more
// iterations than the history has pages.
BENCHMARK(BM_HistoryPageAfter10000)->Unit(benchmark::kMillisecond)->Iterations(20);

// The search through the whole history, as the window runs it in the background.
static void BM_HistorySearchWhole(benchmark::State& state) {
  auto repo = open_bench_repo(state);
  if (!repo) return;
  const std::string path = git_repository_commondir(repo.get());
  for (auto _ : state) {
    // The search is reopened on every iteration, so each one scans the whole history from the
    // start for the query "fix".
    auto search = git_client::HistorySearch::open(path, git_client::HistoryQuery("fix"));
    if (!search) return;
    std::vector<size_t> rows;
    while (!(*search)->ended()) (*search)->step(2000, rows);
    state.counters["commits"] = static_cast<double>((*search)->searched());
    state.counters["matches"] = static_cast<double>(rows.size());
  }
}
// A single iteration, since one run already covers the whole history.
BENCHMARK(BM_HistorySearchWhole)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
