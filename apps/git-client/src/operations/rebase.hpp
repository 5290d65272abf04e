#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client {

// The commands of a rebase's to-do list that the window runs.
enum class RebaseAction { Pick, Reword, Edit, Squash, Fixup, Drop };

// "pick", "reword", … as git's to-do list spells them.
std::string_view rebase_action_name(RebaseAction action);
// A to-do command by its name or git's one-letter short form.
std::optional<RebaseAction> rebase_action_named(std::string_view name);

struct RebaseStep {
  RebaseAction action = RebaseAction::Pick;
  std::string commit;  // full id
  std::string summary;
  // For reword and squash: the message the new commit gets. Empty keeps what git gives without
  // an editor: the commit's own message, or for a squash the messages one after the other.
  std::string message;
  bool operator==(const RebaseStep&) const = default;
};

// `steps` with each "fixup! S" or "squash! S" commit moved after the commit whose subject is S
// (or whose id starts with S), as a fixup or squash of it, as git's --autosquash moves them.
std::vector<RebaseStep> autosquashed(std::vector<RebaseStep> steps);

// The to-do list `git rebase -i ONTO` starts from: the commits HEAD has and ONTO lacks, oldest
// first, merges left out. With `autosquash`, each "fixup! S" or "squash! S" commit moves after
// the commit whose subject is S (or whose id starts with S), as a fixup or squash of it.
Result<std::vector<RebaseStep>> rebase_todo(const std::string& repo_path, const std::string& onto,
                                            bool autosquash);

// `git rebase ONTO`, or `git rebase -i ONTO` with `todo` as the edited list: the current branch's
// commits are picked onto ONTO one by one, through git's own state (.git/rebase-merge), so that
// `git rebase --continue` and Continue here each finish what the other stopped. It stops on a
// conflict, at an edit and at a break; refuses local changes to tracked files, as git does; and
// at the end moves the branch and checks it out again. Without `todo`, a branch already on ONTO
// is up to date and one behind it fast-forwards. The sentence of what happened.
Result<std::string> rebase_branch(const std::string& repo_path, const std::string& onto,
                                  const std::optional<std::vector<RebaseStep>>& todo = {});

namespace operations_detail {

// Continue, Skip and Abort of a stopped rebase. Continue commits what is staged for the stopped
// commit (amending it after an edit or in a squash), then runs the rest of the list; Skip drops
// the stopped commit; Abort puts the branch, the index and the files the rebase changed back as
// they were before it began, keeping other local changes.
Result<std::string> continue_rebase(const std::string& repo_path);
Result<std::string> skip_rebase_commit(const std::string& repo_path);
Result<std::string> abort_rebase(const std::string& repo_path);

// The files of the git folder a rebase keeps, for taking a step back.
const std::vector<std::string>& rebase_state_files();
// The branch being rebased (a full name) and the commits still to pick, as the state says; empty
// without a rebase.
std::string rebased_branch(git_repository* repo);
std::vector<std::string> rebase_commits_left(git_repository* repo);

}  // namespace operations_detail
}  // namespace git_client
