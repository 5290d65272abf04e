/*
 * Lets a hunk be recognised again later by its header ranges, its heading and a digest of its
 * lines. parse_hunk_header_text reads a header line into ranges and an optional heading.
 * patch_hunks_of walks the libgit2 patches for one path, runs each hunk's lines through a
 * HunkDigester and records forward ranges, the trimmed heading and the digest. hunk_matches then
 * checks one such hunk against a parsed header and an optional digest. A digester grows one byte
 * string per side, so add must see every line of a hunk before finish turns the two strings into a
 * digest.
 */
#include "diff/hunk_identity.hpp"

#include <charconv>

#include "common/git_handles.hpp"
#include "common/text.hpp"
#include "diff/delta_patch.hpp"

namespace git_client {
namespace {

// Reads a non-empty run of ASCII digits as a 32-bit count; anything else, such as a sign or a
// blank, gives nothing. A value past 32 bits, such as "4294967296", makes from_chars report out of
// range, which also gives nothing.
std::optional<uint32_t> parse_count(std::string_view digits) {
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// "147,7" or "147" (one line), after the side's sign.
bool parse_range(std::string_view text, uint32_t& start, uint32_t& lines) {
  const size_t comma = text.find(',');
  const auto first = parse_count(text.substr(0, comma));
  if (!first) return false;
  start = *first;
  if (comma == std::string_view::npos) {
    lines = 1;
    return true;
  }
  // With a comma both halves must be digits, so "147," and ",7" fail.
  const auto count = parse_count(text.substr(comma + 1));
  if (!count) return false;
  lines = *count;
  return true;
}

// One line as a record of its side: its length, a colon and its bytes; "!" for the remark that
// the side has no newline at its end.
void append_record(std::string& side, std::string_view content) {
  // The length prefix keeps records apart: lines "ab" and "c" give "2:ab1:c", while "a" and "bc"
  // give "1:a2:bc". Two different splits of the same bytes therefore never share a side text.
  side.append(std::to_string(content.size()));
  side.push_back(':');
  side.append(content);
}

std::string hex_of(const git_oid& id) {
  return oid_hex(id);
}

}  // namespace

std::optional<HunkHeaderText> parse_hunk_header_text(std::string_view line) {
  // The text must begin with exactly "@@ -". The closing " @@" is searched for from index 4, and
  // the first one found ends the ranges, so "@@ -1 +2 @@ a @@ b" leaves "a @@ b" for the heading.
  if (!line.starts_with("@@ -")) return std::nullopt;
  const size_t closing = line.find(" @@", 4);
  if (closing == std::string_view::npos) return std::nullopt;
  const std::string_view ranges = line.substr(4, closing - 4);
  // The old range runs up to the first " +": "147,7 +148,9" splits into "147,7" and "148,9". An
  // extra word leaves a blank in one half, and parse_count rejects it.
  const size_t plus = ranges.find(" +");
  if (plus == std::string_view::npos) return std::nullopt;
  HunkHeaderText out;
  if (!parse_range(ranges.substr(0, plus), out.ranges.old_start, out.ranges.old_lines) ||
      !parse_range(ranges.substr(plus + 2), out.ranges.new_start, out.ranges.new_lines)) {
    return std::nullopt;
  }
  std::string_view rest = line.substr(closing + 3);
  if (rest.empty()) return out;
  // Text right after the closing marker must start with a space, so "@@ -1 +1 @@x" is not a
  // header. A heading of blanks alone leaves heading unset, and hunk_matches then skips the
  // heading check.
  if (rest.front() != ' ') return std::nullopt;
  const std::string_view heading = trim_unicode(rest);
  if (!heading.empty()) out.heading = std::string(heading);
  return out;
}

void HunkDigester::add(const git_diff_line& line) {
  char origin = line.origin;
  // A reversed patch lists the forward additions as deletions and the other way round. Swapping
  // these origins, and the matching no-newline markers, puts each line on the side the forward
  // diff gives it, so finish yields the same digest in both directions.
  if (reversed_) {
    if (origin == GIT_DIFF_LINE_ADDITION) {
      origin = GIT_DIFF_LINE_DELETION;
    } else if (origin == GIT_DIFF_LINE_DELETION) {
      origin = GIT_DIFF_LINE_ADDITION;
    } else if (origin == GIT_DIFF_LINE_ADD_EOFNL) {
      origin = GIT_DIFF_LINE_DEL_EOFNL;
    } else if (origin == GIT_DIFF_LINE_DEL_EOFNL) {
      origin = GIT_DIFF_LINE_ADD_EOFNL;
    }
  }
  const std::string_view content(line.content, line.content_len);
  // Context lines go to both sides; lines of any other origin, such as file or hunk headers, add
  // nothing.
  switch (origin) {
    case GIT_DIFF_LINE_CONTEXT:
      append_record(old_side_, content);
      append_record(new_side_, content);
      break;
    case GIT_DIFF_LINE_DELETION:
      append_record(old_side_, content);
      break;
    case GIT_DIFF_LINE_ADDITION:
      append_record(new_side_, content);
      break;
    case GIT_DIFF_LINE_CONTEXT_EOFNL:
      old_side_.push_back('!');
      new_side_.push_back('!');
      break;
    case GIT_DIFF_LINE_DEL_EOFNL:
      old_side_.push_back('!');
      break;
    case GIT_DIFF_LINE_ADD_EOFNL:
      new_side_.push_back('!');
      break;
    default:
      break;
  }
}

// Each side is hashed as a blob, the two hex names are joined with the old side first, and that
// text is hashed again. The order matters: swapped sides would give another digest, which is why
// add swaps origins for a reversed patch.
std::string HunkDigester::finish() const {
  git_oid old_id, new_id, both;
  // Hashing a buffer in memory as a blob cannot fail but for lack of memory; an empty digest
  // then names no hunk at all.
  if (git_odb_hash(&old_id, old_side_.data(), old_side_.size(), GIT_OBJECT_BLOB) != 0 ||
      git_odb_hash(&new_id, new_side_.data(), new_side_.size(), GIT_OBJECT_BLOB) != 0) {
    git_error_clear();
    return {};
  }
  const std::string pair = hex_of(old_id) + hex_of(new_id);
  if (git_odb_hash(&both, pair.data(), pair.size(), GIT_OBJECT_BLOB) != 0) {
    git_error_clear();
    return {};
  }
  return hex_of(both);
}

std::optional<std::vector<PatchHunk>> patch_hunks_of(git_repository* repo, git_diff* diff,
                                                     const std::string& path, bool reversed) {
  std::vector<PatchHunk> out;
  // Every delta whose new or old path equals `path` contributes, so a rename is found under either
  // name. Hunks from several such deltas are appended in delta order.
  for (size_t i = 0; i < git_diff_num_deltas(diff); ++i) {
    const git_diff_delta* delta = git_diff_get_delta(diff, i);
    if (path != delta->new_file.path && path != delta->old_file.path) continue;
    DeltaPatch made;
    // If any patch, hunk or line cannot be read, the libgit2 error is cleared, everything gathered
    // so far is dropped and nothing is returned.
    if (patch_of_delta(made, repo, diff, i) != 0) {
      git_error_clear();
      return std::nullopt;
    }
    const PatchPtr& patch = made.patch;
    // A delta for which no patch object was made adds no hunks.
    if (!patch) continue;
    for (size_t h = 0; h < git_patch_num_hunks(patch.get()); ++h) {
      const git_diff_hunk* hunk = nullptr;
      size_t lines = 0;
      if (git_patch_get_hunk(&hunk, &lines, patch.get(), h) != 0) {
        git_error_clear();
        return std::nullopt;
      }
      // A fresh digester for each hunk, so each digest covers that hunk's lines alone.
      HunkDigester digester(reversed);
      for (size_t l = 0; l < lines; ++l) {
        const git_diff_line* line = nullptr;
        if (git_patch_get_line_in_hunk(&line, patch.get(), h, l) != 0) {
          git_error_clear();
          return std::nullopt;
        }
        digester.add(*line);
      }
      PatchHunk entry;
      const auto old_start = static_cast<uint32_t>(hunk->old_start);
      const auto old_lines = static_cast<uint32_t>(hunk->old_lines);
      const auto new_start = static_cast<uint32_t>(hunk->new_start);
      const auto new_lines = static_cast<uint32_t>(hunk->new_lines);
      // For a reversed diff the ranges are swapped back, because libgit2's old side is then the
      // forward new side. A forward "-3,2 +3,4" read reversed as "-3,4 +3,2" is stored as old 3,2
      // and new 3,4.
      entry.ranges = reversed ? HunkRanges{new_start, new_lines, old_start, old_lines}
                              : HunkRanges{old_start, old_lines, new_start, new_lines};
      const std::string_view header(hunk->header, hunk->header_len);
      // The heading is whatever follows the first " @@" after index 4 of libgit2's header text,
      // trimmed; without that marker it stays empty. Unlike parse_hunk_header_text, no leading
      // space is required here.
      const size_t closing = header.find(" @@", 4);
      if (closing != std::string_view::npos) {
        entry.heading = std::string(trim_unicode(header.substr(closing + 3)));
      }
      entry.digest = digester.finish();
      out.push_back(std::move(entry));
    }
  }
  return out;
}

bool hunk_matches(const PatchHunk& hunk, const HunkHeaderText& wanted, std::string_view digest) {
  // Ranges must match exactly. The stored heading is raw bytes, so it goes through utf8_lossy
  // before being compared with the wanted one. An empty `digest` lets the header alone decide.
  if (hunk.ranges != wanted.ranges) return false;
  if (wanted.heading && utf8_lossy(hunk.heading) != *wanted.heading) return false;
  return digest.empty() || hunk.digest == digest;
}

}  // namespace git_client
