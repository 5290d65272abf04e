#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diff/diff_model.hpp"

namespace git_client {

// Which numbers a range reads: an added line is numbered on the new side, a removed line on
// the old side; `Either` takes a changed line by whichever number it shows.
enum class LineSide : uint8_t { Either = 0, Old = 1, New = 2 };

struct LineRange {
  uint32_t first = 0;
  uint32_t last = 0;
  LineSide side = LineSide::Either;
  bool operator==(const LineRange&) const = default;
};

// Changed lines of one hunk, named by the numbers the diff view shows beside them. Context
// lines in a range are not changes and are left as they are.
struct LineSelection {
  std::vector<LineRange> ranges;
  bool operator==(const LineSelection&) const = default;

  // Whether the changed line of `kind` numbered `old_line`/`new_line` is chosen.
  bool selects(DiffLineKind kind, std::optional<uint32_t> old_line,
               std::optional<uint32_t> new_line) const;
};

// "A-B[,C-D...]", a single number standing for a range of one; nothing for anything else
// (blanks, signs, a range running backwards, numbers past 32 bits).
std::optional<LineSelection> parse_line_ranges(std::string_view text);

// The ranges as `parse_line_ranges` reads them back, sides aside.
std::string line_ranges_text(const LineSelection& selection);

}  // namespace git_client
