#pragma once

#include <git2.h>

#include "repository/snapshot.hpp"

namespace git_client {

// The diffs of a load show a rename as its two halves: the old name deleted, the new one added
// (or, in the working tree, untracked). For every listed rename this puts one rename diff under
// the new name instead (similarity and the content change) and drops the old name's half.
// `index`, when given, is read instead of the repository's own.
void attach_rename_diffs(git_repository* repo, git_index* index, RepoSnapshot& snapshot);

}  // namespace git_client
