#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client {

// Whether `text` holds a line that is a conflict marker of `marker_size` characters: "<<<<<<<",
// "|||||||" or ">>>>>>>" followed by a space or the line's end, or "=======" alone.
bool has_conflict_marker_line(std::string_view text, std::size_t marker_size = 7);

// One conflict of a file as git writes it: "<<<<<<< label", our lines, optionally "||||||| label"
// and the base's lines (merge.conflictStyle diff3 and zdiff3), "=======", their lines, and
// ">>>>>>> label". Offsets into the text; each side keeps its line ends.
struct ConflictBlock {
  std::size_t begin = 0;  // the "<<<<<<<" line
  std::size_t end = 0;    // just past the ">>>>>>>" line
  std::string_view ours;
  std::string_view base;
  std::string_view theirs;
  bool has_base = false;  // a "|||||||" section was there
};

// Git calls content with a NUL in its first 8000 bytes binary, and merges no markers into it.
inline bool merges_as_binary(std::string_view text) {
  return text.substr(0, 8000).find('\0') != std::string_view::npos;
}

// The complete conflict blocks of `text`, in order; markers that do not form one are text.
std::vector<ConflictBlock> conflict_blocks(std::string_view text, std::size_t marker_size = 7);

// The marker size git uses for `path`: its conflict-marker-size attribute, or 7.
Result<std::size_t> conflict_marker_size(git_repository* repo, const std::string& path);

}  // namespace git_client
