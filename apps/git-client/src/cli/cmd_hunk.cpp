// `hunk stage|unstage|discard [--repo PATH] [--lines A-B,...] [--] FILE HUNK`: one hunk of one
// file, by position or by its header line, or chosen lines of it, without prompting — a
// scriptable `git add -p`.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands.hpp"
#include "common/text.hpp"
#include "operations/hunk_operations.hpp"
#include "workers/undoable_change.hpp"

namespace git_client::cli {
namespace {

constexpr const char* kHunkUsage =
    "usage: git-client-cli hunk stage|unstage|discard [--repo PATH] [--lines A-B[,C-D...]] [--]"
    " FILE HUNK\n"
    "  FILE   path relative to the top of the working tree, as `git status --porcelain` shows it\n"
    "  HUNK   position of the hunk in the file's diff (3 lines of context), counted from 0,\n"
    "         or its header line as the diff shows it: \"@@ -147,7 +147,7 @@\", the function\n"
    "         heading after it optional; a header no hunk of the current diff has changes nothing\n"
    "  --repo the repository at or above PATH (default: the current directory)\n"
    "  --lines only these changed lines of the hunk: an added line by its new-side number, a\n"
    "         removed line by its old-side number, as the diff view numbers them (the staged\n"
    "         diff for unstage); the other changes of the hunk stay where they are\n";

// Every usage error prints the problem followed by the full usage text and exits with status 2.
int usage_error(const std::string& problem) {
  std::fprintf(stderr, "git-client-cli hunk: %s\n%s", problem.c_str(), kHunkUsage);
  return 2;
}

// Decimal digits only: a sign, blanks or a value past the largest index are refused.
std::optional<std::size_t> parse_index(const std::string& text) {
  // The digit check refuses signs and blanks before from_chars runs; from_chars then refuses a
  // value too large for size_t with result_out_of_range.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return {};
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return {};
  return value;
}

// A position, or a header line that parses as one; the header is matched against the current
// diff by the operation itself.
std::optional<HunkChoice> parse_hunk(const std::string& text) {
  // A header is tried first. Its identity carries only the header text, and matching it to a hunk
  // is left to the operation.
  if (parse_hunk_header_text(text)) return HunkChoice(HunkIdentity{text, {}});
  if (const auto index = parse_index(text)) return HunkChoice(*index);
  return std::nullopt;
}

std::string current_directory() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  // If the current directory cannot be read, "." is used instead.
  return ec ? std::string(".") : cwd.string();
}

}  // namespace

// Everything is validated before the repository is touched: the action, the options, exactly two
// operands, the hunk and the line ranges. The exit status is 2 for usage, 1 when the operation
// fails, and 0 otherwise, even after a warning.
int run_hunk(const Args& args) {
  if (args.empty()) return usage_error("missing action");
  const std::string& action = args[0];
  if (action != "stage" && action != "unstage" && action != "discard") {
    return usage_error("unknown action '" + action + "'");
  }

  std::optional<std::string> repo;
  std::optional<std::string> lines_text;
  std::vector<std::string> operands;
  bool options_done = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Empty strings and a lone "-" count as operands, as does everything after "--".
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      operands.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--repo") {
      if (i + 1 >= args.size()) return usage_error("--repo needs a path");
      // A repeated --repo or --lines replaces the earlier value.
      repo = args[++i];
    } else if (arg.starts_with("--repo=")) {
      // 7 is the length of "--repo=", so "--repo=/x" gives "/x"; an empty result is refused below.
      repo = arg.substr(7);
    } else if (arg == "--lines") {
      if (i + 1 >= args.size()) return usage_error("--lines needs line numbers");
      lines_text = args[++i];
    } else if (arg.starts_with("--lines=")) {
      // 8 is the length of "--lines=", so "--lines=3-5" gives "3-5".
      lines_text = arg.substr(8);
    } else {
      return usage_error("unknown option '" + arg + "'");
    }
  }
  if (operands.size() != 2) return usage_error("expected FILE and HUNK");
  const auto hunk = parse_hunk(operands[1]);
  if (!hunk) {
    return usage_error("HUNK must be a whole number or a hunk header, got '" +
                       utf8_lossy(operands[1].substr(0, 200)) + "'");
  }
  // Checked after the loop so that both "--repo=" and "--repo ''" are refused.
  if (repo && repo->empty()) return usage_error("--repo needs a path");
  std::optional<LineSelection> lines;
  if (lines_text) {
    lines = parse_line_ranges(*lines_text);
    if (!lines) {
      return usage_error("--lines must be line numbers A-B[,C-D...], got '" +
                         utf8_lossy(lines_text->substr(0, 200)) + "'");
    }
  }

  const std::string repo_path = repo ? *repo : current_directory();
  const std::string& file = operands[0];
  // Recorded in the undo log as the window records it; which hunk does not change what it may
  // change, only the file does.
  const LocalChange change =
      action == "discard"
          ? LocalChange(change::DiscardHunk{file, HunkIdentity{}, lines})
          : LocalChange(change::StageHunk{file, HunkIdentity{}, action == "unstage", lines});
  // A value left here after a success is printed as a warning that the change cannot be undone; it
  // does not change the exit status.
  std::optional<std::string> unrecorded;
  const Status result = run_recorded(
      repo_path, change,
      [&] {
        // Both operations get the same hunk choice and line selection; unstage is stage_hunk with
        // its flag set.
        return action == "discard" ? discard_hunk(repo_path, file, *hunk, lines)
                                   : stage_hunk(repo_path, file, *hunk, action == "unstage", lines);
      },
      unrecorded);
  if (result && unrecorded) {
    const std::string text = "warning: this cannot be undone: " + *unrecorded + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
  if (!result) {
    // The whole error sentence is written as it is with fwrite, with no format string applied to
    // it.
    const std::string text = result.error().sentence() + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    return 1;
  }
  return 0;
}

}  // namespace git_client::cli
