#pragma once

#include <string_view>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client::operations_detail {

// The author git gives a commit that concludes a stopped operation: the picked commit's during
// a cherry-pick (CHERRY_PICK_HEAD, one commit or a range), the one rebase-merge/author-script
// names during a rebase, as `git rebase --continue` takes it. Null for a merge, a revert or
// nothing stopped, whose commit is the user's own.
Result<SignaturePtr> stopped_operation_author(git_repository* repo);

// rebase-merge/author-script: GIT_AUTHOR_NAME, GIT_AUTHOR_EMAIL and GIT_AUTHOR_DATE ("@SECONDS
// +HHMM"), each single-quoted as a shell reads it.
Result<SignaturePtr> parse_author_script(std::string_view script);
// The same file's text for `author`, as git writes it before it picks a commit.
std::string author_script(const git_signature* author);

}  // namespace git_client::operations_detail
