#pragma once

#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client {

// What a merge, cherry-pick, revert or rebase left waiting for the user, as git records it.
enum class StoppedOperation { None, Merge, CherryPick, Revert, Rebase };

StoppedOperation stopped_operation(git_repository* repo);

// The sentence for starting something while `stopped` waits: "A merge is in progress; continue
// or abort it first".
std::string busy_sentence(StoppedOperation stopped);

namespace operations_detail {

// Writes MERGE_MSG as git writes it: `message`, then for each conflicted path a commented
// "Conflicts:" list, which a commit strips again.
Status write_merge_message(git_repository* repo, const std::string& message,
                           const std::vector<std::string>& conflicts);
// Writes ORIG_HEAD as the commit HEAD names now, as git does before a merge or pick.
Status write_orig_head(git_repository* repo);
// A file of the git folder, replaced whole.
Status write_git_file(git_repository* repo, const std::string& name, const std::string& text);
// Whether the index records the same tree as HEAD, without conflicts: a pick whose changes are
// already there.
Result<bool> index_matches_head(git_repository* repo);
// Refuses when the index holds changes HEAD does not: git's merge and pick refuse them too,
// since what they write into the index would mix with them.
Status refuse_staged_changes(git_repository* repo, const std::string& action);

}  // namespace operations_detail

// Concludes the stopped merge, cherry-pick or revert with a commit of MERGE_MSG (its comments
// stripped), as `git commit` after resolving does; a cherry-pick or revert of several commits
// then goes on with the rest (.git/sequencer/todo). A stopped rebase goes on as
// `git rebase --continue` does. The sentence of what happened.
Result<std::string> continue_stopped_operation(const std::string& repo_path);
// Takes back the stopped merge, cherry-pick or revert: the index and the files it changed go
// back to HEAD (ORIG_HEAD for a range's first commit), other local changes stay.
Result<std::string> abort_stopped_operation(const std::string& repo_path);
// Leaves the current commit of a stopped cherry-pick, revert or rebase out and goes on with the
// rest.
Result<std::string> skip_stopped_commit(const std::string& repo_path);

}  // namespace git_client
