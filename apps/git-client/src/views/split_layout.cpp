/*
 * Turns a diff's lines into side-by-side rows, then measures how tall each row is once long lines
 * wrap. build_split_rows walks the lines once and pairs each run of removed lines with the run of
 * added lines right after it. SplitWrapLayout::update takes those pairs, makes each pair as tall
 * as its taller wrapped side, and keeps a running total of first rows plus the pair of each line.
 * pair_at_row and pair_of_line read only those tables, so they answer 0 until update has built
 * them.
 */
#include "views/split_layout.hpp"

#include <algorithm>

namespace git_client {
namespace {

// The bounds check lets the run loops below stop at the last line without a separate end test.
bool is_kind(const DiffModel& model, std::size_t i, DiffLineKind kind) {
  return i < model.lines.size() && model.lines[i].kind == kind;
}

}  // namespace

std::vector<SplitRow> build_split_rows(const DiffModel& model) {
  std::vector<SplitRow> rows;
  rows.reserve(model.lines.size());
  const std::size_t n = model.lines.size();
  std::size_t i = 0;
  while (i < n) {
    switch (model.lines[i].kind) {
      case DiffLineKind::Context:
      case DiffLineKind::HunkHeader:
      case DiffLineKind::Meta:
        rows.push_back({i, i});
        ++i;
        break;
      case DiffLineKind::Added:
        rows.push_back({std::nullopt, i});
        ++i;
        break;
      // Example: lines Removed, Removed, Added, Context give removed_start 0, added_start 2 and i
      // 3, so the rows are {0,2} and {1,none}, and the Context line gets its own row next. An
      // Added line with no removed run before it takes the Added case and has an empty left side.
      case DiffLineKind::Removed: {
        const std::size_t removed_start = i;
        while (is_kind(model, i, DiffLineKind::Removed)) ++i;
        const std::size_t added_start = i;
        while (is_kind(model, i, DiffLineKind::Added)) ++i;
        const std::size_t removed = added_start - removed_start;
        const std::size_t added = i - added_start;
        for (std::size_t k = 0; k < std::max(removed, added); ++k) {
          SplitRow row;
          if (k < removed) row.left = removed_start + k;
          if (k < added) row.right = added_start + k;
          rows.push_back(row);
        }
        break;
      }
    }
  }
  return rows;
}

void SplitWrapLayout::update(const DiffModel& model, std::size_t columns) {
  const WrapKey key = WrapKey::of(model, columns);
  // An empty first_row_ means the layout was never built, so the first call always builds, even if
  // the key matches the default.
  if (key == key_ && !first_row_.empty()) return;
  key_ = key;
  ++builds_;
  pairs_ = build_split_rows(model);
  // The leading 0 makes first_row_[p] the first row of pair p, and back() the total row count.
  first_row_.assign(1, 0);
  first_row_.reserve(pairs_.size() + 1);
  pair_of_line_.assign(model.lines.size(), 0);
  std::uint32_t row = 0;
  for (std::size_t p = 0; p < pairs_.size(); ++p) {
    // Starting at 1 gives even a pair whose sides wrap to no rows one row. If the left side wraps
    // to 3 rows and the right to 1, the pair takes 3.
    std::size_t tallest = 1;
    for (const auto& side : {pairs_[p].left, pairs_[p].right}) {
      if (!side) continue;
      tallest = std::max(tallest, wrapped_rows(model.lines[*side], key_.columns));
      pair_of_line_[*side] = static_cast<std::uint32_t>(p);
    }
    row += static_cast<std::uint32_t>(tallest);
    first_row_.push_back(row);
  }
}

std::size_t SplitWrapLayout::pair_at_row(std::size_t row) const {
  if (pairs_.empty()) return 0;
  // The last pair whose first row is not after `row`.
  const auto it = std::upper_bound(first_row_.begin(), first_row_.end() - 1, row);
  return static_cast<std::size_t>(it - first_row_.begin()) - 1;
}

std::size_t SplitWrapLayout::pair_of_line(std::size_t line) const {
  // A line index beyond the built table falls back to pair 0.
  return line < pair_of_line_.size() ? pair_of_line_[line] : 0;
}

}  // namespace git_client
