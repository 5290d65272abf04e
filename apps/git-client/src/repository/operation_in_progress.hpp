#pragma once

#include <git2.h>

#include <string_view>

#include "repository/snapshot.hpp"

namespace git_client {

// Fills `in_progress` and `merge_message` (see RepoSnapshot) from the repository's git folder.
void read_operation_in_progress(git_repository* repo, RepoSnapshot& snapshot);

// MERGE_MSG as `git commit` offers it: lines starting with '#' dropped, trailing blank lines
// removed.
std::string without_comment_lines(std::string_view message);

// The working-tree diff of each conflicted file (listed among the staged entries) against
// HEAD's version, the side the conflict markers call "ours", stored as that entry's diff: the
// index has nothing to show for a file with conflict entries.
void load_conflict_diffs(git_repository* repo, RepoSnapshot& snapshot);

}  // namespace git_client
