#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "diff/diff_model.hpp"

namespace git_client {

// What a wrapped layout was made for: the diff (its address, line and byte counts) and the
// columns per row. A layout whose key still matches is current.
struct WrapKey {
  const DiffModel* model = nullptr;
  std::size_t lines = 0;
  std::size_t bytes = 0;
  std::size_t columns = 0;
  static WrapKey of(const DiffModel& model, std::size_t columns);
  bool operator==(const WrapKey&) const = default;
};

// The rows of a unified diff whose long code lines wrap at the text column's width. The code
// face is monospaced, so a row holds a fixed number of columns (a tab reaching the next multiple
// of 8): breaking is counting, with no text laid out. Only a line's shown prefix (kShownCharacters)
// is broken. Built once per diff and column count; update() keeps it while both stay the same.
class DiffWrapLayout {
 public:
  // Makes the layout fit `model` at `columns` columns per row (at least 1).
  void update(const DiffModel& model, std::size_t columns);

  std::size_t row_count() const { return first_row_.empty() ? 0 : first_row_.back(); }
  std::size_t line_count() const { return first_row_.empty() ? 0 : first_row_.size() - 1; }
  std::size_t first_row(std::size_t line) const { return first_row_[line]; }
  std::size_t rows_of(std::size_t line) const { return first_row_[line + 1] - first_row_[line]; }
  // The line drawn on `row` (the last line for rows past the end).
  std::size_t line_at_row(std::size_t row) const;
  // The byte offsets in the line's text where its second, third, … rows begin.
  std::vector<std::uint32_t> breaks(std::size_t line) const;
  // How many times the layout was computed: a frame that finds it current does nothing.
  std::size_t builds() const { return builds_; }

 private:
  WrapKey key_;
  std::vector<std::uint32_t> first_row_;  // line → its first row; one past the end: the total
  std::vector<std::uint32_t> breaks_;     // the extra rows' start offsets, line after line
  std::size_t builds_ = 0;
};

// Whether the line's kind wraps: code lines do, hunk headers and notes stay on one row.
bool wraps(const DiffLine& line);

// Byte offsets where the rows after the first begin when `text` is broken at `columns` columns.
std::vector<std::uint32_t> wrap_breaks(std::string_view text, std::size_t columns);

// How many rows `line` takes at `columns` columns: one for a line that does not wrap.
std::size_t wrapped_rows(const DiffLine& line, std::size_t columns);

}  // namespace git_client
