#pragma once

#include <cstddef>
#include <string>

#include "common/error.hpp"

namespace git_client {

// Stashes index and working-tree changes (untracked and ignored files stay) and resets both to
// HEAD. A blank message becomes "WIP"; any other is kept as given. Returns the stash commit's
// short id.
Result<std::string> save_stash(const std::string& repo_path, const std::string& message);
// Applies stash@{position} onto the working tree; the entry stays in the list.
Status apply_stash(const std::string& repo_path, std::size_t position);

}  // namespace git_client
