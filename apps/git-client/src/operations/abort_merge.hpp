#pragma once

#include <string>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client {

// `git merge --abort`: puts the index and the files the merge changed back to ORIG_HEAD,
// drops every conflict and the merge state. Local changes in files the merge did not touch
// stay. Refused, with nothing changed, when no merge is in progress, when HEAD is no longer
// ORIG_HEAD, or when a file the reset would rewrite has changes that are not staged.
Status abort_merge(const std::string& repo_path);

namespace operations_detail {
// The reset under every abort: the index entries and files that differ from `target` (conflicts
// included) go back to it, refused with nothing changed when one of those files has changes that
// are not staged; then the merge, cherry-pick or revert state is removed.
Status reset_to_commit(git_repository* repo, git_commit* target, const std::string& context);
}  // namespace operations_detail

}  // namespace git_client
