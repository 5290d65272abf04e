// Cost of one hunk round trip (stage, then unstage) and of a whole-file stage, in a repository
// with a large file of many hunks — the work behind one click on a hunk's button.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/git_handles.hpp"
#include "operations/commit.hpp"
#include "operations/hunk_operations.hpp"
#include "operations/index_operations.hpp"

namespace {

namespace fs = std::filesystem;
using namespace git_client;

// A repository whose file `big.txt` has `lines` lines, every 20th changed in the working tree.
class BigFileRepo {
 public:
  // Any failure during setup aborts the process. The committer identity is written to the
  // repository's config before the commit. The file is written unchanged and committed as "base",
  // then rewritten with changes. The work tree therefore differs from HEAD by one changed line in
  // every 20.
  explicit BigFileRepo(int lines) {
    std::string templ = (fs::temp_directory_path() / "gc-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    dir_ = templ;
    ensure_libgit2();
    git_repository* raw = nullptr;
    if (git_repository_init(&raw, dir_.c_str(), 0) < 0) std::abort();
    RepositoryPtr repo(raw);
    git_config* config_raw = nullptr;
    if (git_repository_config(&config_raw, repo.get()) < 0) std::abort();
    ConfigPtr config(config_raw);
    git_config_set_string(config.get(), "user.name", "Bench");
    git_config_set_string(config.get(), "user.email", "bench@example.com");
    write(lines, false);
    if (!stage_all(dir_.string()) || !commit(dir_.string(), "base")) std::abort();
    write(lines, true);
  }
  // Removal uses the error_code overload, so a failed cleanup neither throws nor aborts.
  ~BigFileRepo() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string path() const { return dir_.string(); }

 private:
  // With `changed` set, lines whose index ends in 10 modulo 20 (10, 30, 50, …) gain " changed".
  // For example, 2,000 lines give 100 changed lines.
  void write(int lines, bool changed) const {
    std::ofstream out(dir_ / "big.txt", std::ios::trunc);
    for (int i = 0; i < lines; ++i) {
      out << "line " << i << (changed && i % 20 == 10 ? " changed" : "") << "\n";
    }
  }
  fs::path dir_;
};

void BM_StageAndUnstageHunk(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  BigFileRepo repo(lines);
  // This picks the hunk in the middle of the unstaged ones: 2,000 lines give 2,000/20/2 = 50, and
  // 20,000 lines give 500.
  const std::size_t middle = static_cast<std::size_t>(lines / 20 / 2);
  for (auto _ : state) {
    // The middle hunk is staged from the work tree, then the flag is flipped to undo it. Hunk 0 is
    // taken from the staged side, since after the stage it holds that single hunk. This leaves the
    // repository as it began for the next iteration.
    if (!stage_hunk(repo.path(), "big.txt", middle, false)) state.SkipWithError("stage failed");
    if (!stage_hunk(repo.path(), "big.txt", 0, true)) state.SkipWithError("unstage failed");
  }
  // One hunk is counted per changed line: 100 for 2,000 lines and 1,000 for 20,000.
  state.counters["hunks"] = lines / 20;
}
BENCHMARK(BM_StageAndUnstageHunk)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_StageAndUnstageFile(benchmark::State& state) {
  BigFileRepo repo(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!stage_file(repo.path(), "big.txt")) state.SkipWithError("stage failed");
    if (!unstage_file(repo.path(), "big.txt")) state.SkipWithError("unstage failed");
  }
}
BENCHMARK(BM_StageAndUnstageFile)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
