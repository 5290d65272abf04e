// One click as the window sees it, on the repository named by GC_BENCH_REPO: stage, then
// unstage, one modified file through the dispatcher, each until the reloaded snapshot is shown.
// bench/compare-click sets the time per operation beside the git CLI's.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "app/build_application.hpp"

namespace {

using namespace git_client;

constexpr std::uint8_t kMutation = 1;

std::string operation(const char* name, const std::string& path) {
  nlohmann::json json;
  json[name]["path"] = path;
  return json.dump();
}

void BM_ClickStageThenUnstage(benchmark::State& state) {
  const char* repo = std::getenv("GC_BENCH_REPO");
  if (repo == nullptr) {
    state.SkipWithError("GC_BENCH_REPO is not set");
    return;
  }
  auto app = build_application_at(repo);
  // A file modified in the work tree only, so that stage and unstage return to the start.
  std::string path;
  for (const auto& file : app->snapshot().unstaged) {
    if (!app->snapshot().find_change(ChangeArea::Staged, file.path)) {
      path = file.path;
      break;
    }
  }
  if (path.empty()) {
    state.SkipWithError("no file modified in the work tree only");
    return;
  }
  const std::string stage = operation("StageFile", path);
  const std::string unstage = operation("UnstageFile", path);
  for (auto _ : state) {
    auto staged = app->dispatch_operation(kMutation, OPERATION_KIND, stage);
    auto unstaged = app->dispatch_operation(kMutation, OPERATION_KIND, unstage);
    if (staged != varo_actions::DispatchResult::handled() ||
        unstaged != varo_actions::DispatchResult::handled()) {
      state.SkipWithError("a click failed");
      return;
    }
  }
  state.counters["operations"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2);
  state.SetLabel(path);
}
BENCHMARK(BM_ClickStageThenUnstage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
