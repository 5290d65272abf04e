// The history step on the repository named by GC_BENCH_REPO: the window as loaded (from the
// commit-graph when there is a sound one) and the library's walk alone, for comparison.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "common/git_handles.hpp"
#include "repository/history.hpp"
#include "repository/history_walk.hpp"

namespace {

git_client::RepositoryPtr open_bench_repo(benchmark::State& state) {
  const char* path = std::getenv("GC_BENCH_REPO");
  if (path == nullptr) {
    state.SkipWithError("GC_BENCH_REPO is not set");
    return nullptr;
  }
  git_client::ensure_libgit2();
  git_client::GitBuf found;
  git_repository* raw = nullptr;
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

BENCHMARK_MAIN();
