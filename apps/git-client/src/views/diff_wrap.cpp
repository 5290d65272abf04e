/*
 * Breaks diff code lines into rows of a fixed column count by counting characters, and caches the
 * rows of a whole diff. for_each_break is the one breaking pass; wrap_breaks, wrapped_rows and
 * DiffWrapLayout::update feed it different sinks, so a layout always agrees with the free
 * functions. The layout keeps each line's first row and all break offsets end to end, and answers
 * row-to-line and per-line queries from them.
 */
#include "views/diff_wrap.hpp"

#include <algorithm>

#include "views/shown_text.hpp"

namespace git_client {
namespace {

constexpr std::size_t kTabStop = 8;

// UTF-8 bytes of the form 10xxxxxx continue a character, so skipping them counts one column per
// code point.
bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

template <class Out>
void for_each_break(std::string_view text, std::size_t columns, Out&& out) {
  const std::string_view shown = shown_prefix(text).text;
  std::size_t column = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (is_continuation_byte(shown[i])) continue;
    const std::size_t width = shown[i] == '\t' ? kTabStop - column % kTabStop : 1;
    // A character at column 0 is never broken before, so no row is empty even when one character
    // is wider than the row. Example at 10 columns, "abcdefgh" then a tab: the tab at column 8
    // would need 8 columns, so a break lands at byte 8.
    if (column > 0 && column + width > columns) {
      out(static_cast<std::uint32_t>(i));
      column = 0;
    }
    // A tab's width is taken again after a reset, so a tab starting a row fills a full 8 columns.
    column += shown[i] == '\t' ? kTabStop - column % kTabStop : width;
  }
}

}  // namespace

bool wraps(const DiffLine& line) {
  return line.kind == DiffLineKind::Context || line.kind == DiffLineKind::Added ||
         line.kind == DiffLineKind::Removed;
}

std::vector<std::uint32_t> wrap_breaks(std::string_view text, std::size_t columns) {
  std::vector<std::uint32_t> out;
  for_each_break(text, std::max<std::size_t>(columns, 1),
                 [&](std::uint32_t at) { out.push_back(at); });
  return out;
}

std::size_t wrapped_rows(const DiffLine& line, std::size_t columns) {
  std::size_t rows = 1;
  if (wraps(line))
    for_each_break(line.text, std::max<std::size_t>(columns, 1), [&](std::uint32_t) { ++rows; });
  return rows;
}

WrapKey WrapKey::of(const DiffModel& model, std::size_t columns) {
  WrapKey key{&model, model.lines.size(), 0, std::max<std::size_t>(columns, 1)};
  for (const DiffLine& line : model.lines) key.bytes += line.text.size();
  return key;
}

void DiffWrapLayout::update(const DiffModel& model, std::size_t columns) {
  columns = std::max<std::size_t>(columns, 1);
  const WrapKey key = WrapKey::of(model, columns);
  // A matching key with a built layout changes nothing, so builds_ counts real rebuilds only.
  if (key == key_ && !first_row_.empty()) return;
  key_ = key;
  ++builds_;
  // first_row_ starts with row 0 and gains one entry per line: the row just after that line's
  // last.
  first_row_.assign(1, 0);
  first_row_.reserve(model.lines.size() + 1);
  breaks_.clear();
  std::uint32_t row = 0;
  for (const DiffLine& line : model.lines) {
    row += 1;
    if (wraps(line)) {
      for_each_break(line.text, columns, [&](std::uint32_t at) {
        breaks_.push_back(at);
        ++row;
      });
    }
    first_row_.push_back(row);
  }
}

std::size_t DiffWrapLayout::line_at_row(std::size_t row) const {
  if (line_count() == 0) return 0;
  // The last line whose first row is not after `row`.
  const auto it = std::upper_bound(first_row_.begin(), first_row_.end() - 1, row);
  return static_cast<std::size_t>(it - first_row_.begin()) - 1;
}

std::vector<std::uint32_t> DiffWrapLayout::breaks(std::size_t line) const {
  const std::size_t first = first_row_[line] - line;
  const std::size_t end = first_row_[line + 1] - (line + 1);
  return {breaks_.begin() + static_cast<std::ptrdiff_t>(first),
          breaks_.begin() + static_cast<std::ptrdiff_t>(end)};
}

}  // namespace git_client
