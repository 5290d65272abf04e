#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace git_client {

// Stashes index and working-tree changes and resets both to HEAD; untracked files go into the
// stash too (and leave the tree) only with `include_untracked`, ignored files always stay. A
// blank message becomes "WIP"; any other is kept as given. Returns the stash commit's short id.
Result<std::string> save_stash(const std::string& repo_path, const std::string& message,
                               bool include_untracked = false);
// Applies stash@{position} onto the working tree; the entry stays in the list. Changes that
// collide with the stash's are merged; the paths left with conflicts are returned (in index
// order, empty for a clean apply) for the caller to report with stash_conflicts_text.
Result<std::vector<std::string>> apply_stash(const std::string& repo_path, std::size_t position);

// Applies stash@{position} as apply_stash does, then drops it from the list; an apply that
// ends in conflicts keeps the entry, as `git stash pop` does, so that nothing stashed is lost.
Result<std::vector<std::string>> pop_stash(const std::string& repo_path, std::size_t position);
// Removes stash@{position} from the list; the entries above it move down by one.
Status drop_stash(const std::string& repo_path, std::size_t position);

// "stash@{0} applied with conflicts in a.txt and b.txt; resolve them, then mark them resolved"
std::string stash_conflicts_text(std::size_t position, const std::vector<std::string>& paths);

}  // namespace git_client
