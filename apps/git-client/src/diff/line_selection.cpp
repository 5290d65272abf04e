/*
 * Parses, prints and applies lists of line ranges that pick changed lines within a hunk.
 * parse_line_ranges turns text such as "3-5,9" into ranges on either side, line_ranges_text writes
 * them back, and LineSelection::selects tests one diff line against each range in turn.
 */
#include "diff/line_selection.hpp"

#include <charconv>

namespace git_client {
namespace {

// Same digits-only rule as the hunk header reader: an empty text, a sign or a blank gives nothing,
// and from_chars rejects a value past 32 bits.
std::optional<uint32_t> parse_number(std::string_view digits) {
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Inclusive at both ends: the range 5-7 takes 5, 6 and 7.
bool within(const LineRange& range, uint32_t number) {
  return number >= range.first && number <= range.last;
}

}  // namespace

// One matching range is enough. Only Added and Removed lines can be chosen, each by the number of
// its own side. With range 5-7 on Old, an added line numbered 6 on the new side is not chosen, but
// a removed line numbered 6 on the old side is.
bool LineSelection::selects(DiffLineKind kind, std::optional<uint32_t> old_line,
                            std::optional<uint32_t> new_line) const {
  for (const LineRange& range : ranges) {
    if (kind == DiffLineKind::Added && new_line && range.side != LineSide::Old &&
        within(range, *new_line)) {
      return true;
    }
    if (kind == DiffLineKind::Removed && old_line && range.side != LineSide::New &&
        within(range, *old_line)) {
      return true;
    }
  }
  return false;
}

std::optional<LineSelection> parse_line_ranges(std::string_view text) {
  LineSelection out;
  while (true) {
    // Each comma-separated item is "A" or "A-B". An empty item, as in "", "1," or ",2", fails in
    // parse_number; "1-2-3" fails because "2-3" is not digits; "5-3" runs backwards. Every parsed
    // range gets side Either, and overlapping or repeated ranges are kept as given.
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const size_t dash = item.find('-');
    const auto first = parse_number(item.substr(0, dash));
    const auto last = dash == std::string_view::npos ? first : parse_number(item.substr(dash + 1));
    if (!first || !last || *last < *first) return std::nullopt;
    out.ranges.push_back({*first, *last, LineSide::Either});
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

std::string line_ranges_text(const LineSelection& selection) {
  std::string out;
  for (const LineRange& range : selection.ranges) {
    if (!out.empty()) out.push_back(',');
    out += std::to_string(range.first);
    // A range of one prints as a single number, so {5,5} and {7,9} give "5,7-9". An empty
    // selection prints as an empty string.
    if (range.last != range.first) out += "-" + std::to_string(range.last);
  }
  return out;
}

}  // namespace git_client
