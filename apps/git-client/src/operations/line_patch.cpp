/*
 * Builds unified-diff text that carries only some changed lines of one or more hunks of a single
 * file. patched_origin decides what each line becomes, and patched_hunk turns one hunk into a body
 * plus its line counts on each side. selected_lines_patch then writes the headers, numbering each
 * hunk's result side by what earlier hunks added or removed. quoted_patch_path quotes the a/ and
 * b/ paths used in those headers.
 */
#include "operations/line_patch.hpp"

#include <fmt/core.h>

#include <algorithm>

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
  // Forward, an unchosen addition is dropped and an unchosen removal stays as context, since the
  // old side still has it. Reversed, chosen lines swap sign, an unchosen addition is context and
  // an unchosen removal is dropped.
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

namespace {

// One hunk of the patch: its lines and how many it has on each side.
struct PatchedHunk {
  std::string body;
  // before counts the lines the patch expects (' ' and '-'); after counts the lines it leaves (' '
  // and '+').
  uint32_t before = 0;
  uint32_t after = 0;
  // False when no changed line was picked; such a hunk is left out of the patch.
  bool any_chosen = false;
};

Result<PatchedHunk> patched_hunk(const std::string& path, const HunkBody& hunk,
                                 const LineSelection& chosen, bool reverse) {
  PatchedHunk out;
  // The last line of the result so far has no newline: nothing may follow it there.
  bool result_ended = false;
  for (const HunkLine& line : hunk.lines) {
    // Context lines are never picked. A changed line is matched by its kind and by the old or new
    // number the diff view shows.
    const bool picked =
        line.origin != ' ' && chosen.selects(kind_of(line.origin), line.old_line, line.new_line);
    out.any_chosen = out.any_chosen || picked;
    const auto origin = patched_origin(line, picked, reverse);
    if (!origin) continue;
    // Every line except a removal lands on the result side. Once a result line without a newline
    // has been written, any further result line fails, because text cannot follow the end of the
    // file.
    if (*origin != '-') {
      if (result_ended) {
        return fail("the chosen lines of " + utf8_lossy(path) +
                    " would put a line after the end of the file, whose last line has no "
                    "newline; choose the changes at the end of the file together");
      }
      ++out.after;
      if (!has_newline(line.content)) result_ended = true;
    }
    if (*origin != '+') ++out.before;
    out.body.push_back(*origin);
    out.body += line.content;
    // Git's marker for a line without a final newline, on its own line after the content.
    if (!has_newline(line.content)) out.body += "\n\\ No newline at end of file\n";
  }
  return out;
}

}  // namespace

Result<std::string> selected_lines_patch(const std::string& path, const HunkBody& hunk,
                                         const LineSelection& chosen, bool reverse) {
  return selected_lines_patch(path, std::vector<ChosenHunkLines>{{hunk, chosen}}, reverse);
}

Result<std::string> selected_lines_patch(const std::string& path,
                                         const std::vector<ChosenHunkLines>& hunks, bool reverse) {
  std::string hunks_text;
  // What the hunks before moved the lines after them by, on the side being made.
  int64_t shift = 0;
  for (const ChosenHunkLines& chosen : hunks) {
    auto made = patched_hunk(path, chosen.hunk, chosen.chosen, reverse);
    if (!made) return fail(made.error());
    // An unchosen hunk would come out with equal before and after counts, so skipping it leaves
    // shift correct.
    if (!made->any_chosen) continue;
    const uint32_t base_start = reverse ? chosen.hunk.new_start : chosen.hunk.old_start;
    // A side with no lines is numbered by the line before it, as diff numbers it.
    int64_t result_start = made->before == 0 ? int64_t{base_start} + 1 : int64_t{base_start};
    if (made->after == 0 && result_start > 0) --result_start;
    result_start += shift;
    shift += int64_t{made->after} - int64_t{made->before};
    hunks_text += fmt::format("@@ -{},{} +{},{} @@\n", base_start, made->before,
                              std::max<int64_t>(result_start, 0), made->after);
    hunks_text += made->body;
  }
  // Empty only when every hunk had no chosen line.
  if (hunks_text.empty()) return fail("no changed line of the hunk is chosen");
  const std::string a = quoted_patch_path("a/" + path);
  const std::string b = quoted_patch_path("b/" + path);
  // Both header paths are always quoted, even when they hold only plain characters.
  return "diff --git " + a + " " + b + "\n--- " + a + "\n+++ " + b + "\n" + hunks_text;
}

}  // namespace git_client
