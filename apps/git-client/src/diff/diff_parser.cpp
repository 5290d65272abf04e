#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>

#include "common/text.hpp"
#include "diff/diff_model.hpp"

namespace git_client {
namespace {

constexpr std::array<std::string_view, 9> kMetaPrefixes = {
    "diff ",        "index ",  "--- ",        "+++ ",    "new file",
    "deleted file", "rename ", "similarity ", "Binary ",
};

// Plain decimal digits only: no sign, no blanks, nothing past 2^32 - 1.
std::optional<uint32_t> parse_u32(std::string_view digits) {
  uint32_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, ec] = std::from_chars(digits.data(), end, value);
  if (ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

struct HunkRange {
  uint32_t start = 0;
  // Lines the hunk declares for this side; guards body lines that look like file headers.
  uint32_t count = 0;
};

// "-12,7" or "+3": the start before the first ',', the count after it (1 when absent, as in
// unified diff); what does not read as a number gives 0, and an unreadable start makes the
// count unknown too.
HunkRange parse_range(std::string_view numbers) {
  const size_t comma = numbers.find(',');
  const std::optional<uint32_t> start = parse_u32(numbers.substr(0, comma));
  if (!start) return HunkRange{};
  if (comma == std::string_view::npos) return HunkRange{*start, 1};
  return HunkRange{*start, parse_u32(numbers.substr(comma + 1)).value_or(0)};
}

struct HunkHeader {
  HunkRange old_range;
  HunkRange new_range;
  std::string_view heading;
};

bool is_ascii_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

HunkHeader parse_hunk_header(std::string_view line) {
  HunkHeader header;
  const size_t closing = line.find("@@", 2);
  if (closing != std::string_view::npos) header.heading = trim_unicode(line.substr(closing + 2));
  if (line.starts_with("@@ ")) {
    // Only the ranges between the two "@@" count: the heading is source text (a function
    // signature, say) and its words must not move the line numbers.
    const std::string_view ranges =
        closing == std::string_view::npos ? line.substr(3) : line.substr(3, closing - 3);
    size_t at = 0;
    while (at < ranges.size()) {
      while (at < ranges.size() && is_ascii_space(ranges[at])) ++at;
      size_t end = at;
      while (end < ranges.size() && !is_ascii_space(ranges[end])) ++end;
      const std::string_view token = ranges.substr(at, end - at);
      if (token.starts_with('-')) header.old_range = parse_range(token.substr(1));
      if (token.starts_with('+')) header.new_range = parse_range(token.substr(1));
      at = end;
    }
  }
  if (header.old_range.start == 0) header.old_range.start = 1;
  if (header.new_range.start == 0) header.new_range.start = 1;
  return header;
}

bool is_meta(std::string_view line) {
  return std::any_of(kMetaPrefixes.begin(), kMetaPrefixes.end(),
                     [&](std::string_view prefix) { return line.starts_with(prefix); });
}

class Parser {
 public:
  explicit Parser(DiffModel& model) : model_(model) {}

  void add_line(std::string_view line) {
    if (line.starts_with("@@")) {
      start_hunk(line);
    } else if (is_meta(line) && !is_counted_body_line(line)) {
      add_meta(line);
    } else if (in_hunk_) {
      add_body(line);
    }
  }

  void finish() {
    if (in_hunk_ && !model_.hunks.empty()) model_.hunks.back().line_end = model_.lines.size();
  }

 private:
  // A "-- x" line removed from a SQL file prints as "--- x": while the header's counts say
  // the hunk still has lines on that side, such a line is content, not a file header.
  bool is_counted_body_line(std::string_view line) const {
    if (!in_hunk_) return false;
    return (line[0] == '-' && old_left_ > 0) || (line[0] == '+' && new_left_ > 0);
  }

  void start_hunk(std::string_view line) {
    finish();
    const HunkHeader header = parse_hunk_header(line);
    const size_t index = model_.hunks.size();
    model_.hunks.push_back(DiffHunk{
        .heading = std::string(header.heading),
        .line_start = model_.lines.size(),
        .line_end = model_.lines.size(),
        .old_start = header.old_range.start,
        .new_start = header.new_range.start,
        .digest = {},
    });
    current_hunk_ = index;
    push_line(line, std::nullopt, std::nullopt, DiffLineKind::HunkHeader);
    old_no_ = header.old_range.start;
    new_no_ = header.new_range.start;
    old_left_ = header.old_range.count;
    new_left_ = header.new_range.count;
    in_hunk_ = true;
  }

  void add_meta(std::string_view line) {
    if (line.starts_with("new file")) model_.is_new = true;
    if (line.starts_with("deleted file")) model_.is_deleted = true;
    if (line.starts_with("Binary ")) model_.is_binary = true;
    push_line(line, std::nullopt, std::nullopt, DiffLineKind::Meta);
  }

  void add_body(std::string_view line) {
    const char marker = line.empty() ? '\0' : line[0];
    if (marker == '-') {
      push_line(line.substr(1), old_no_++, std::nullopt, DiffLineKind::Removed);
      count_down(old_left_);
    } else if (marker == '+') {
      push_line(line.substr(1), std::nullopt, new_no_++, DiffLineKind::Added);
      count_down(new_left_);
    } else if (marker == '\\') {
      // "\ No newline at end of file" remarks on the line before it; it is no line of either
      // file, so it takes no numbers and leaves the counters alone.
      push_line(line, std::nullopt, std::nullopt, DiffLineKind::Context);
    } else {
      push_line(marker == ' ' ? line.substr(1) : line, old_no_++, new_no_++, DiffLineKind::Context);
      count_down(old_left_);
      count_down(new_left_);
    }
  }

  void push_line(std::string_view text, std::optional<uint32_t> old_line,
                 std::optional<uint32_t> new_line, DiffLineKind kind) {
    model_.lines.push_back(DiffLine{.text = std::string(text),
                                    .old_line = old_line,
                                    .new_line = new_line,
                                    .hunk = current_hunk_,
                                    .kind = kind});
  }

  static void count_down(uint32_t& left) {
    if (left > 0) --left;
  }

  DiffModel& model_;
  bool in_hunk_ = false;
  size_t current_hunk_ = 0;
  uint32_t old_no_ = 0;
  uint32_t new_no_ = 0;
  uint32_t old_left_ = 0;
  uint32_t new_left_ = 0;
};

}  // namespace

uint32_t DiffModel::added_count() const {
  return static_cast<uint32_t>(std::count_if(
      lines.begin(), lines.end(), [](const DiffLine& l) { return l.kind == DiffLineKind::Added; }));
}

uint32_t DiffModel::removed_count() const {
  return static_cast<uint32_t>(std::count_if(lines.begin(), lines.end(), [](const DiffLine& l) {
    return l.kind == DiffLineKind::Removed;
  }));
}

DiffModel parse_unified_diff(const std::string& path, const std::string& language,
                             const std::string& patch) {
  DiffModel model;
  model.path = path;
  model.language = language;
  model.lines.reserve(std::count(patch.begin(), patch.end(), '\n') + 1);

  Parser parser(model);
  const std::string_view text(patch);
  size_t at = 0;
  while (at < text.size()) {
    const size_t newline = text.find('\n', at);
    size_t end = newline == std::string_view::npos ? text.size() : newline;
    const size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
    if (newline != std::string_view::npos && end > at && text[end - 1] == '\r') --end;
    parser.add_line(text.substr(at, end - at));
    at = next;
  }
  parser.finish();
  return model;
}

}  // namespace git_client
