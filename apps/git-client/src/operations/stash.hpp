#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace git_client {

// Stashes index and working-tree changes (untracked and ignored files stay) and resets both to
// HEAD. A blank message becomes "WIP"; any other is kept as given. Returns the stash commit's
// short id.
Result<std::string> save_stash(const std::string& repo_path, const std::string& message);
// Applies stash@{position} onto the working tree; the entry stays in the list. Changes that
// collide with the stash's are merged; the paths left with conflicts are returned (in index
// order, empty for a clean apply) for the caller to report with stash_conflicts_text.
Result<std::vector<std::string>> apply_stash(const std::string& repo_path, std::size_t position);

// "stash@{0} applied with conflicts in a.txt and b.txt; resolve them, then mark them resolved"
std::string stash_conflicts_text(std::size_t position, const std::vector<std::string>& paths);

}  // namespace git_client
