#pragma once

#include <cstddef>
#include <set>
#include <string>

#include "common/git_handles.hpp"

namespace git_client {

// The work-tree paths an action may rewrite, gathered for the undo log before it runs.

// The tree `spec` names ("HEAD", "stash@{0}^1", a branch); empty when it names none.
TreePtr tree_named(git_repository* repo, const std::string& spec);
// The paths two trees hold differently; either may be empty (a branch without commits).
void add_tree_difference(git_repository* repo, git_tree* a, git_tree* b,
                         std::set<std::string>& paths);
// The paths the commit `spec` changes against its first parent (everything it holds when it has
// none): what picking or reverting it may write.
void add_commit_changes(git_repository* repo, const std::string& spec,
                        std::set<std::string>& paths);
// Every path `git status` lists, untracked files too when asked: what a reset of the whole work
// tree may rewrite.
void add_status_paths(git_repository* repo, bool untracked, std::set<std::string>& paths);
// What applying stash@{position} may write: the paths its commits change against the commit it
// was made on, and the untracked files it holds.
void add_stash_paths(git_repository* repo, std::size_t position, std::set<std::string>& paths);

}  // namespace git_client
