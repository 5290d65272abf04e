#pragma once

#include <string>
#include <string_view>

#include "common/error.hpp"

namespace git_client {

// Whether `text` holds a line that is a conflict marker of `marker_size` characters: "<<<<<<<",
// "|||||||" or ">>>>>>>" followed by a space or the line's end, or "=======" alone.
bool has_conflict_marker_line(std::string_view text, std::size_t marker_size = 7);

// Whether the working-tree file at `path` (as the snapshot lists it) still holds conflict
// markers, at the size its conflict-marker-size attribute sets. A file that is missing, no
// regular file or binary holds none.
Result<bool> has_conflict_markers(const std::string& repo_path, const std::string& path);

}  // namespace git_client
