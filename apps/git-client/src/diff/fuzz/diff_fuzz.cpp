// libFuzzer target: the unified diff parser and the syntax tokenizer on arbitrary bytes. Besides
// crashes and sanitizer reports it stops when a structural property of their results breaks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "diff/diff_model.hpp"
#include "diff/highlight.hpp"

namespace {

using namespace git_client;

constexpr std::string_view kLanguages[] = {"rust",   "toml", "markdown", "json", "js",
                                           "python", "c",    "shell",    "yaml", "text"};

void require(bool condition, const char* what, std::string_view text) {
  if (condition) return;
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

void check_model(const DiffModel& model, std::string_view patch) {
  size_t previous_end = 0;
  for (size_t h = 0; h < model.hunks.size(); ++h) {
    const DiffHunk& hunk = model.hunks[h];
    require(hunk.line_start >= previous_end && hunk.line_start < hunk.line_end &&
                hunk.line_end <= model.lines.size(),
            "hunk range out of order", patch);
    require(model.lines[hunk.line_start].kind == DiffLineKind::HunkHeader,
            "hunk does not start at its header", patch);
    require(hunk.old_start > 0 && hunk.new_start > 0, "hunk starts at line 0", patch);
    for (size_t i = hunk.line_start; i < hunk.line_end; ++i) {
      require(model.lines[i].hunk == h, "line in another hunk's range", patch);
    }
    previous_end = hunk.line_end;
  }
  for (const DiffLine& line : model.lines) {
    require(line.text.find('\n') == std::string::npos, "line holds a line break", patch);
    switch (line.kind) {
      case DiffLineKind::Added:
        require(!line.old_line && line.new_line, "added line numbered wrongly", patch);
        break;
      case DiffLineKind::Removed:
        require(line.old_line && !line.new_line, "removed line numbered wrongly", patch);
        break;
      case DiffLineKind::HunkHeader:
      case DiffLineKind::Meta:
        require(!line.old_line && !line.new_line, "header line numbered", patch);
        break;
      case DiffLineKind::Context:
        require(line.old_line.has_value() == line.new_line.has_value(),
                "context line numbered on one side", patch);
        break;
    }
  }
  require(model.added_count() + model.removed_count() <= model.lines.size(), "counts too high",
          patch);
}

// Lines ending in CR LF read as the same lines ending in LF (when no other CR is around).
void check_line_endings(const DiffModel& model, const std::string& patch) {
  if (patch.find('\r') != std::string::npos) return;
  std::string crlf;
  for (char c : patch) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  require(parse_unified_diff(model.path, model.language, crlf) == model,
          "CR LF line endings change the model", patch);
}

void check_tokens(std::string_view line, std::string_view language) {
  std::string joined;
  for (const Token& token : tokenize(line, language)) {
    require(!token.text.empty(), "empty token", line);
    joined += token.text;
  }
  require(joined == line, "tokens do not rebuild the line", line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view language = kLanguages[data[0] % std::size(kLanguages)];
  const std::string patch(reinterpret_cast<const char*>(data) + 1, size - 1);
  const DiffModel model = parse_unified_diff("a.rs", std::string(language), patch);
  check_model(model, patch);
  check_line_endings(model, patch);
  check_tokens(patch, language);
  for (const DiffLine& line : model.lines) check_tokens(line.text, language);
  return 0;
}
