#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/git_handles.hpp"
#include "diff/conflict_blocks.hpp"

namespace git_client {

// Whether the working-tree file at `path` (as the snapshot lists it) still holds conflict
// markers, at the size its conflict-marker-size attribute sets. A file that is missing, no
// regular file or binary holds none.
Result<bool> has_conflict_markers(const std::string& repo_path, const std::string& path);

}  // namespace git_client
