#pragma once

#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client::operations_detail {

// The commits named in MERGE_HEAD, in file order; empty without a merge in progress.
Result<std::vector<git_oid>> merge_head_ids(git_repository* repo);

// Removes what a merge, cherry-pick or revert left in the git folder (MERGE_HEAD, MERGE_MSG,
// MERGE_MODE, CHERRY_PICK_HEAD, REVERT_HEAD and friends), as `git commit` does once it
// concludes one. Rebase and bisect state are left alone.
Status remove_operation_state(git_repository* repo);

// The paths with conflict entries in the index, each once, in index order.
std::vector<std::string> conflicted_paths(git_index* index);

// "f.txt", "a, b and c", "a, b, c and 2 more": the first three names, then how many are left.
std::string name_list(const std::vector<std::string>& names);

// Refuses an index with unresolved conflicts: "resolve the conflicts in {names} first".
Status refuse_unresolved_conflicts(git_index* index);

}  // namespace git_client::operations_detail
