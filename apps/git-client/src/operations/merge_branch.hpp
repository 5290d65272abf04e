#pragma once

#include <string>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client {

// Whether a merge may move the branch forward instead of making a merge commit.
enum class FastForward {
  AsConfigured,  // merge.ff: true (the default), false or only
  Never,         // --no-ff: always a merge commit
  Only,          // --ff-only: refused unless the branch can move forward
};

// `git merge NAME`: NAME (a branch, remote-tracking branch, tag or commit) is merged into the
// branch HEAD names. Up to date, nothing happens; a fast-forward moves the branch; otherwise the
// merge is committed with git's message ("Merge branch 'topic'", " into dev" unless on main or
// master), or stops on conflicts with MERGE_HEAD, MERGE_MSG and MERGE_MODE as git leaves them.
// Refused when something is staged or another operation is stopped. The sentence of what
// happened.
// `described_as` replaces how the message names what is merged ("branch 'main' of URL" for a
// pull).
Result<std::string> merge_branch(const std::string& repo_path, const std::string& name,
                                 FastForward fast_forward = FastForward::AsConfigured,
                                 const std::string& described_as = {});

namespace operations_detail {
// Moves the working tree and index to `target` (refusing to overwrite local changes), then the
// reference `branch` (a full name) to it, logging `message`. A refusal says "Cannot {action}:
// local changes to … would be overwritten".
Status fast_forward_branch(git_repository* repo, const std::string& branch, const git_oid& target,
                           const std::string& message, const std::string& action);
}  // namespace operations_detail

}  // namespace git_client
