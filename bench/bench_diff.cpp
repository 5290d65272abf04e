// Diff parsing and line tokenizing throughput.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "diff/diff_model.hpp"
#include "diff/highlight.hpp"

namespace {

using namespace git_client;

// Built once on first use; it mixes languages, strings, comments, numbers, a tab, an empty line
// and non-ASCII text so the tokenizer meets each kind of input.
const std::vector<std::string>& code_lines() {
  static const std::vector<std::string> lines = {
      "    let mut total: u64 = 0; // running sum",
      "    for (size_t i = 0; i < items.size(); ++i) {",
      "        if entry.name == \"README.md\" && !seen.contains(&entry.id) {",
      "    return HashMap::with_capacity(1_000);",
      "}",
      "",
      "def parse(self, text: str) -> Optional[Node]:",
      "    const value = options?.retries ?? 3;  /* default */",
      "#include <vector>",
      "        println!(\"{} files changed, {} insertions(+)\", files, added);",
      "    résumé = Ünïcödé_wörds(naïve, 0x1F) # mixed",
      "\tpub fn tokenize(line: &str, language: &str) -> Vec<Token> {",
  };
  return lines;
}

// A patch of many files, each with a few hunks of mixed context, removed and added lines.
std::string generated_patch(size_t target_bytes) {
  const auto& lines = code_lines();
  std::string patch;
  patch.reserve(target_bytes + 4096);
  size_t file = 0;
  // Whole files are appended until the target is reached, so the patch overshoots by less than one
  // file; the reserve adds 4096 bytes for that.
  while (patch.size() < target_bytes) {
    const std::string name = "src/module_" + std::to_string(file) + ".rs";
    patch += "diff --git a/" + name + " b/" + name + "\n";
    patch += "index 83db48f..bf269f4 100644\n";
    patch += "--- a/" + name + "\n+++ b/" + name + "\n";
    for (size_t hunk = 0; hunk < 4; ++hunk) {
      const size_t start = 10 + hunk * 60;
      patch += "@@ -" + std::to_string(start) + ",30 +" + std::to_string(start) +
               ",31 @@ fn section_" + std::to_string(hunk) + "() {\n";
      for (size_t k = 0; k < 30; ++k) {
        // Offsetting by file and hunk varies the text between files and hunks.
        const std::string& text = lines[(file + hunk + k) % lines.size()];
        if (k % 7 == 3) {
          patch += "-" + text + "\n+" + text + " // changed\n";
        } else {
          patch += " " + text + "\n";
        }
      }
      patch += "+" + lines[hunk % lines.size()] + "\n";
    }
    ++file;
  }
  return patch;
}

void BM_ParseUnifiedDiff(benchmark::State& state) {
  // The argument is in MiB: 1 becomes 1 << 20 bytes.
  const std::string patch = generated_patch(static_cast<size_t>(state.range(0)) << 20);
  size_t lines = 0;
  for (auto _ : state) {
    DiffModel model = parse_unified_diff("src/lib.rs", "rust", patch);
    lines = model.lines.size();
    benchmark::DoNotOptimize(model);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * patch.size()));
  // The per-iteration size is multiplied by the iteration count and divided by the elapsed time,
  // giving decimal megabytes per second.
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(patch.size()) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ParseUnifiedDiff)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);

// Each iteration tokenizes all 12 sample lines with one language; the inverted rate turns lines
// per second into time per line.
void BM_TokenizeLine(benchmark::State& state, std::string_view language) {
  const auto& lines = code_lines();
  size_t bytes = 0;
  for (const auto& line : lines) bytes += line.size();
  for (auto _ : state) {
    for (const auto& line : lines) {
      std::vector<Token> tokens = tokenize(line, language);
      benchmark::DoNotOptimize(tokens);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["ns/line"] = benchmark::Counter(
      static_cast<double>(lines.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_TokenizeLine, rust, "rust");
BENCHMARK_CAPTURE(BM_TokenizeLine, python, "python");
BENCHMARK_CAPTURE(BM_TokenizeLine, text, "text");

// A screenful of diff rows, as the view tokenizes them each frame.
void BM_TokenizeScreen(benchmark::State& state) {
  // The patch is parsed once outside the timed loop; the loop indexes the first 60 model lines, so
  // the model must have at least that many.
  const std::string patch = generated_patch(1 << 16);
  const DiffModel model = parse_unified_diff("src/lib.rs", "rust", patch);
  const size_t rows = 60;
  for (auto _ : state) {
    for (size_t i = 0; i < rows; ++i) {
      std::vector<Token> tokens = tokenize(model.lines[i].text, model.language);
      benchmark::DoNotOptimize(tokens);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows));
}
BENCHMARK(BM_TokenizeScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
