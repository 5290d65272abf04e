#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "diff/line_selection.hpp"

namespace git_client {

// One line of a hunk as the diff reads it forward: ' ', '-' or '+', its bytes with the newline
// when it has one, and the numbers the diff view shows beside it.
struct HunkLine {
  char origin = ' ';
  std::string content;
  std::optional<uint32_t> old_line;
  std::optional<uint32_t> new_line;
};

struct HunkBody {
  uint32_t old_start = 0;
  uint32_t old_lines = 0;
  uint32_t new_start = 0;
  uint32_t new_lines = 0;
  std::vector<HunkLine> lines;
};

// The patch that carries only the chosen changed lines of `hunk`.
// Forward it applies to the diff's old side (staging them): an addition left out is dropped and
// a removal left out stays as context. With `reverse` it applies to the new side and takes the
// chosen lines back out: an addition left out stays as context and a removal left out is
// dropped. Fails when no changed line is chosen, or when the lines left out would put a line
// after one that has no newline at the end of the file.
Result<std::string> selected_lines_patch(const std::string& path, const HunkBody& hunk,
                                         const LineSelection& chosen, bool reverse);

// Lines chosen in one hunk of a file's diff.
struct ChosenHunkLines {
  HunkBody hunk;
  LineSelection chosen;
};
// The same for lines chosen in several hunks of one file, as one patch that applies all of them
// or none: each hunk is numbered for the side the hunks before it already changed. `hunks` are
// in file order; a hunk with no chosen line is left out, and only when no hunk has one does
// this fail.
Result<std::string> selected_lines_patch(const std::string& path,
                                         const std::vector<ChosenHunkLines>& hunks, bool reverse);

// `text` as git quotes a path in a patch header: always in double quotes, backslash escapes.
std::string quoted_patch_path(std::string_view text);

}  // namespace git_client
