#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace git_client {

enum class DiffLineKind : uint8_t { Context = 0, Added = 1, Removed = 2, HunkHeader = 3, Meta = 4 };

struct DiffLine {
  std::string text;
  std::optional<uint32_t> old_line;
  std::optional<uint32_t> new_line;
  size_t hunk = 0;
  DiffLineKind kind = DiffLineKind::Context;
  bool operator==(const DiffLine&) const = default;
};

struct DiffHunk {
  std::string heading;
  size_t line_start = 0;
  size_t line_end = 0;
  uint32_t old_start = 1;
  uint32_t new_start = 1;
  // The digest of the hunk's lines as the diff was read (diff/hunk_identity.hpp); empty when
  // the model came from text alone.
  std::string digest;
  bool operator==(const DiffHunk&) const = default;
};

// Files larger than this are not read to show their diff (16 MiB: far past any source file,
// while reading, diffing and holding one costs a few times its size).
inline constexpr uint64_t kLargestDiffedFile = uint64_t{16} << 20;

// One conflict of a conflicted file's working-tree text, each side as its lines. The base comes
// from the markers (merge.conflictStyle diff3 and zdiff3), or else from the index's stages when
// they give the same conflicts.
struct ConflictSides {
  std::uint32_t line = 0;  // the "<<<<<<<" line's number in the file
  std::vector<std::string> ours;
  std::vector<std::string> base;
  std::vector<std::string> theirs;
  bool has_base = false;
  bool operator==(const ConflictSides&) const = default;
};

// One file's parsed unified diff.
struct DiffModel {
  std::string path;
  std::string language;
  std::vector<DiffLine> lines;
  std::vector<DiffHunk> hunks;
  std::optional<std::string> old_path;
  bool is_new = false;
  bool is_deleted = false;
  bool is_binary = false;
  // The file's size when it is larger than kLargestDiffedFile: its content was not read and
  // the model has no lines.
  std::optional<uint64_t> too_large_bytes;
  // A conflicted file's conflicts, in file order; empty for any other file.
  std::vector<ConflictSides> conflicts;
  bool operator==(const DiffModel&) const = default;

  uint32_t added_count() const;
  uint32_t removed_count() const;
};

// Cuts patch text into typed, numbered lines and hunks. Never fails.
DiffModel parse_unified_diff(const std::string& path, const std::string& language,
                             const std::string& patch);

}  // namespace git_client
