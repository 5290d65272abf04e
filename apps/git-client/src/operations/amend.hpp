#pragma once

#include <string>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client {

// The question asked before amending a commit that is already on the branch's upstream:
// "The commit is on origin/main. Amend anyway?"
std::string amend_pushed_text(const std::string& upstream);

namespace operations_detail {

// HEAD's commit, which an amend replaces by a commit with its parents and its author. Refused
// without a commit, during a merge, cherry-pick or revert (their commit is still to be made),
// and, unless `even_if_pushed`, when the commit is already on the upstream of HEAD's branch.
Result<CommitPtr> commit_to_amend(git_repository* repo, bool even_if_pushed);

}  // namespace operations_detail
}  // namespace git_client
