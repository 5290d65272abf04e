#pragma once

#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client {

enum class PickKind { CherryPick, Revert };

// `git cherry-pick A B…` and `git revert A B…`: each commit in turn is applied onto HEAD and
// committed, a cherry-pick with the picked commit's author and message, a revert with the user
// as author and git's message ("Revert \"subject\"" and "This reverts commit ID."). On a
// conflict it stops as git stops: CHERRY_PICK_HEAD or REVERT_HEAD, MERGE_MSG with the
// conflicts listed, and for the commits still to come .git/sequencer, which `git cherry-pick
// --continue` reads as well as Continue here. The sentence of what happened.
Result<std::string> pick_commits(const std::string& repo_path,
                                 const std::vector<std::string>& commits, PickKind kind);

namespace operations_detail {

// Picks `ids` (full ids) onto HEAD; `first_head` is where the whole range began, for its
// sequencer. Used to start a range and to go on with one.
Result<std::string> run_picks(const std::string& repo_path, const std::vector<std::string>& ids,
                              PickKind kind, const std::string& first_head);

// What .git/sequencer/todo lists, current commit first, as full ids with their kind.
struct SequencerStep {
  PickKind kind;
  std::string id;
};
Result<std::vector<SequencerStep>> read_sequencer(git_repository* repo);
Status remove_sequencer(git_repository* repo);

}  // namespace operations_detail
}  // namespace git_client
