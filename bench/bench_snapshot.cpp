// load_snapshot on the repository named by GC_BENCH_REPO (bench/run-bench builds a large one).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "repository/snapshot.hpp"

static void BM_LoadSnapshot(benchmark::State& state) {
  const char* repo = std::getenv("GC_BENCH_REPO");
  if (repo == nullptr) {
    state.SkipWithError("GC_BENCH_REPO is not set");
    return;
  }
  for (auto _ : state) {
    auto snapshot = git_client::load_snapshot(repo);
    benchmark::DoNotOptimize(snapshot);
  }
}
BENCHMARK(BM_LoadSnapshot)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
