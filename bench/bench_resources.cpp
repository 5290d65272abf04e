// The resource tree is rebuilt whenever the palette opens or a script asks; the palette refilters
// it on every typed character. Both on a snapshot at the sizes the program allows: a full history
// window of commits with their files, many changed files and branches.
#include <benchmark/benchmark.h>

#include "resources/resource_registry.hpp"
#include "views/palette/command_palette.hpp"

namespace {

using namespace git_client;

RepoSnapshot large_snapshot(std::size_t changes) {
  RepoSnapshot s;
  s.name = "large";
  for (std::size_t i = 0; i < changes; ++i) {
    ChangedFile f;
    f.path = "src/module_" + std::to_string(i / 50) + "/file_" + std::to_string(i) + ".cpp";
    f.area = static_cast<ChangeArea>(i % 3);
    auto& list = f.area == ChangeArea::Staged     ? s.staged
                 : f.area == ChangeArea::Unstaged ? s.unstaged
                                                  : s.untracked;
    list.push_back(f);
  }
  for (std::size_t i = 0; i < HISTORY_WINDOW; ++i) {
    CommitInfo c;
    c.id = std::string(40, "0123456789abcdef"[i % 16]);
    c.id.replace(0, std::to_string(i).size(), std::to_string(i));
    c.summary = "Change number " + std::to_string(i) + " of the history";
    for (int k = 0; k < 8; ++k) {
      ChangedFile f;
      f.path = "lib/part_" + std::to_string(k) + ".cpp";
      c.changed_files.push_back(f);
    }
    s.commits.push_back(c);
  }
  for (std::size_t i = 0; i < 200; ++i) {
    s.branches.push_back(
        {"feature/topic-" + std::to_string(i), "", std::nullopt, 0, 0, i == 0, i % 4 == 0});
  }
  s.remotes = {{"origin", "https://example.invalid/large.git"}};
  return s;
}

void BM_BuildResourceTree(benchmark::State& state) {
  const RepoSnapshot snapshot = large_snapshot(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto tree = build_resource_tree(snapshot, ViewSettings{}, "/work/large");
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_BuildResourceTree)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_PaletteFilter(benchmark::State& state) {
  const auto tree = build_resource_tree(large_snapshot(static_cast<std::size_t>(state.range(0))),
                                        ViewSettings{}, "/work/large");
  CommandPalette palette;
  palette.open(tree);
  for (auto _ : state) {
    palette.set_query("stage module 42");
    benchmark::DoNotOptimize(palette.visible().size());
  }
  state.counters["entries"] = static_cast<double>(palette.entries().size());
}
BENCHMARK(BM_PaletteFilter)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
