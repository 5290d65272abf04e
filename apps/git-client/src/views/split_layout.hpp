#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "diff/diff_model.hpp"
#include "views/diff_wrap.hpp"

namespace git_client {

// One row of the side-by-side layout: indices into the model's lines.
struct SplitRow {
  std::optional<std::size_t> left;
  std::optional<std::size_t> right;
  bool operator==(const SplitRow&) const = default;
};

// Removed lines are paired with the added lines that directly follow them, row by row.
std::vector<SplitRow> build_split_rows(const DiffModel& model);

// The side-by-side layout when long code lines wrap: each side breaks its line at the columns of
// its own half, and a pair is as tall as its taller side, so the two sides stay level. Built
// once per diff and column count; update() keeps it while both stay the same.
class SplitWrapLayout {
 public:
  // Makes the layout fit `model` at `columns` columns per row of each side (at least 1).
  void update(const DiffModel& model, std::size_t columns);

  // Whether the layout was made for a diff of `model`'s lines.
  bool fits(const DiffModel& model) const {
    return !first_row_.empty() && key_.lines == model.lines.size();
  }
  const std::vector<SplitRow>& pairs() const { return pairs_; }
  std::size_t columns() const { return key_.columns; }
  std::size_t row_count() const { return first_row_.empty() ? 0 : first_row_.back(); }
  std::size_t first_row(std::size_t pair) const { return first_row_[pair]; }
  std::size_t rows_of(std::size_t pair) const { return first_row_[pair + 1] - first_row_[pair]; }
  // The pair drawn on `row` (the last pair for rows past the end).
  std::size_t pair_at_row(std::size_t row) const;
  // The pair showing line `line` on either side.
  std::size_t pair_of_line(std::size_t line) const;
  // How many times the layout was computed: a frame that finds it current does nothing.
  std::size_t builds() const { return builds_; }

 private:
  WrapKey key_;
  std::vector<SplitRow> pairs_;
  std::vector<std::uint32_t> first_row_;  // pair → its first row; one past the end: the total
  std::vector<std::uint32_t> pair_of_line_;
  std::size_t builds_ = 0;
};

}  // namespace git_client
