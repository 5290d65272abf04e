#include "operations/line_patch.hpp"

#include <fmt/core.h>

#include "common/text.hpp"

namespace git_client {
namespace {

bool has_newline(const std::string& content) {
  return !content.empty() && content.back() == '\n';
}

DiffLineKind kind_of(char origin) {
  if (origin == '+') return DiffLineKind::Added;
  if (origin == '-') return DiffLineKind::Removed;
  return DiffLineKind::Context;
}

// ' ', '-', '+' or nothing (dropped) for one line of the hunk in the built patch.
std::optional<char> patched_origin(const HunkLine& line, bool chosen, bool reverse) {
  if (line.origin == ' ') return ' ';
  const bool added = line.origin == '+';
  if (!reverse) {
    if (chosen) return line.origin;
    return added ? std::nullopt : std::optional<char>(' ');
  }
  if (chosen) return added ? '-' : '+';
  return added ? std::optional<char>(' ') : std::nullopt;
}

}  // namespace

std::string quoted_patch_path(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\{:03o}", byte);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

Result<std::string> selected_lines_patch(const std::string& path, const HunkBody& hunk,
                                         const LineSelection& chosen, bool reverse) {
  std::string body;
  uint32_t before = 0;
  uint32_t after = 0;
  bool any_chosen = false;
  // The last line of the result so far has no newline: nothing may follow it there.
  bool result_ended = false;
  for (const HunkLine& line : hunk.lines) {
    const bool picked =
        line.origin != ' ' && chosen.selects(kind_of(line.origin), line.old_line, line.new_line);
    any_chosen = any_chosen || picked;
    const auto origin = patched_origin(line, picked, reverse);
    if (!origin) continue;
    if (*origin != '-') {
      if (result_ended) {
        return fail("the chosen lines of " + utf8_lossy(path) +
                    " would put a line after the end of the file, whose last line has no "
                    "newline; choose the changes at the end of the file together");
      }
      ++after;
      if (!has_newline(line.content)) result_ended = true;
    }
    if (*origin != '+') ++before;
    body.push_back(*origin);
    body += line.content;
    if (!has_newline(line.content)) body += "\n\\ No newline at end of file\n";
  }
  if (!any_chosen) return fail("no changed line of the hunk is chosen");

  const uint32_t base_start = reverse ? hunk.new_start : hunk.old_start;
  // A side with no lines is numbered by the line before it, as diff numbers it.
  uint32_t result_start = before == 0 ? base_start + 1 : base_start;
  if (after == 0 && result_start > 0) --result_start;
  const std::string a = quoted_patch_path("a/" + path);
  const std::string b = quoted_patch_path("b/" + path);
  std::string patch = "diff --git " + a + " " + b + "\n--- " + a + "\n+++ " + b + "\n";
  patch += fmt::format("@@ -{},{} +{},{} @@\n", base_start, before, result_start, after);
  patch += body;
  return patch;
}

}  // namespace git_client
