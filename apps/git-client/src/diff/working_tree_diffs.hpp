#pragma once

#include <git2.h>

#include "repository/snapshot.hpp"

namespace git_client {

// Renders `diff` as one patch text per file, parses each, stores the models under
// (path, staged) and attaches the line counts to the matching change entries.
void collect_file_diffs(git_diff* diff, bool staged, RepoSnapshot& snapshot);

// Index-to-working-tree diff (untracked files listed, without content), 3 lines of context.
void load_working_tree_diffs(git_repository* repo, RepoSnapshot& snapshot);
// HEAD-tree-to-index diff, 3 lines of context; without a HEAD tree every entry is added.
void load_staged_diffs(git_repository* repo, RepoSnapshot& snapshot);

}  // namespace git_client
