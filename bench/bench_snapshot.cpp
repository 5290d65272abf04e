// load_snapshot on the repository named by GC_BENCH_REPO (bench/run-bench builds a large one).
// Reports the resident memory with the last snapshot held, as a window holds it, and the peak.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "repository/snapshot.hpp"

namespace {

// A "VmRSS"/"VmHWM" figure of /proc/self/status in MiB; 0 when it cannot be read.
double status_mib(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(field + ":"))
      return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
  }
  return 0;
}

}  // namespace

static void BM_LoadSnapshot(benchmark::State& state) {
  const char* repo = std::getenv("GC_BENCH_REPO");
  if (repo == nullptr) {
    state.SkipWithError("GC_BENCH_REPO is not set");
    return;
  }
  std::optional<git_client::RepoSnapshot> held;
  for (auto _ : state) {
    held.reset();
    held = git_client::load_snapshot(repo);
    benchmark::DoNotOptimize(held);
  }
  state.counters["rss_MiB"] = status_mib("VmRSS");
  state.counters["peak_MiB"] = status_mib("VmHWM");
}
BENCHMARK(BM_LoadSnapshot)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
