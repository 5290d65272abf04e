// load_snapshot and refresh_snapshot on the repository named by GC_BENCH_REPO (bench/run-bench
// builds a large one). CPU times are the whole process's, both threads of a load. The full load
// reports the resident memory with the last snapshot held, as a window holds it, and the peak.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "operations/index_operations.hpp"
#include "repository/load_snapshot.hpp"

namespace {

const char* bench_repo(benchmark::State& state) {
  const char* repo = std::getenv("GC_BENCH_REPO");
  if (repo == nullptr) state.SkipWithError("GC_BENCH_REPO is not set");
  return repo;
}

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
  const char* repo = bench_repo(state);
  if (repo == nullptr) return;
  std::optional<git_client::RepoSnapshot> held;
  for (auto _ : state) {
    held.reset();
    if (auto loaded = git_client::load_snapshot(repo)) held = std::move(*loaded);
    benchmark::DoNotOptimize(held);
  }
  state.counters["rss_MiB"] = status_mib("VmRSS");
  state.counters["peak_MiB"] = status_mib("VmHWM");
}
BENCHMARK(BM_LoadSnapshot)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The refresh after a click: one modified file staged (or unstaged again, in turns, so the
// repository ends as it began); only the refresh is timed.
static void BM_RefreshAfterStagingOneFile(benchmark::State& state) {
  const char* repo = bench_repo(state);
  if (repo == nullptr) return;
  auto loaded = git_client::refresh_snapshot(repo, {});
  if (!loaded || loaded->snapshot.unstaged.empty()) {
    state.SkipWithError("the repository has no modified file");
    return;
  }
  const std::string file = loaded->snapshot.unstaged.front().path;
  git_client::LoadMemory memory = loaded->memory;
  bool staged = false;
  for (auto _ : state) {
    state.PauseTiming();
    auto done = staged ? git_client::unstage_file(repo, file) : git_client::stage_file(repo, file);
    staged = !staged;
    state.ResumeTiming();
    if (!done) {
      state.SkipWithError(done.error().full().c_str());
      break;
    }
    auto refreshed = git_client::refresh_snapshot(repo, memory, {file});
    memory = refreshed->memory;
    benchmark::DoNotOptimize(refreshed);
  }
  if (staged) (void)git_client::unstage_file(repo, file);
}
BENCHMARK(BM_RefreshAfterStagingOneFile)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A refresh with nothing changed since the last load.
static void BM_RefreshUnchanged(benchmark::State& state) {
  const char* repo = bench_repo(state);
  if (repo == nullptr) return;
  auto loaded = git_client::refresh_snapshot(repo, {});
  if (!loaded) return state.SkipWithError("no repository");
  git_client::LoadMemory memory = loaded->memory;
  for (auto _ : state) {
    auto refreshed = git_client::refresh_snapshot(repo, memory);
    memory = refreshed->memory;
    benchmark::DoNotOptimize(refreshed);
  }
}
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

BENCHMARK_MAIN();
