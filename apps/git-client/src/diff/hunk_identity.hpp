#pragma once

#include <git2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace git_client {

// The line ranges of a hunk header, "@@ -147,7 +147,7 @@".
struct HunkRanges {
  uint32_t old_start = 0;
  uint32_t old_lines = 0;
  uint32_t new_start = 0;
  uint32_t new_lines = 0;
  bool operator==(const HunkRanges&) const = default;
};

// A header line as a diff shows it: "@@ -a[,b] +c[,d] @@" and optionally a space and the
// function heading. Nothing for any other text.
struct HunkHeaderText {
  HunkRanges ranges;
  std::optional<std::string> heading;
};
std::optional<HunkHeaderText> parse_hunk_header_text(std::string_view line);

// What names the hunk a person saw: its header line and the digest of its lines. Without a
// digest (a header typed on a command line) the header alone names it.
struct HunkIdentity {
  std::string header;
  std::string digest;
};

// Folds one hunk's lines, read from a patch either way round, into a digest of the two texts
// it joins. A reversed patch gives the digest of the forward one, so the hunk read in either
// direction is recognised as the same.
class HunkDigester {
 public:
  explicit HunkDigester(bool reversed = false) : reversed_(reversed) {}
  void add(const git_diff_line& line);
  // 40 hexadecimal digits.
  std::string finish() const;

 private:
  bool reversed_;
  std::string old_side_;
  std::string new_side_;
};

// One hunk of a file's current diff, told forward whatever way the diff was read.
struct PatchHunk {
  HunkRanges ranges;
  std::string heading;  // the raw bytes after the ranges, blanks trimmed
  std::string digest;
};

// The hunks of `path` in `diff`, over every delta that names it, in the order git_apply offers
// them; `reversed` for a diff made with GIT_DIFF_REVERSE. Nothing when a patch cannot be made.
std::optional<std::vector<PatchHunk>> patch_hunks_of(git_repository* repo, git_diff* diff,
                                                     const std::string& path, bool reversed);

// Whether `hunk` is the one `wanted` names: the same ranges, the same heading when the header
// has one, the same digest when there is one.
bool hunk_matches(const PatchHunk& hunk, const HunkHeaderText& wanted, std::string_view digest);

}  // namespace git_client
