#pragma once

#include <string>

#include "common/error.hpp"

namespace git_client {

// Creates refs/heads/{name} at HEAD's commit and checks it out; working-tree changes are kept.
Status create_branch(const std::string& repo_path, const std::string& name);
// "branch {name} is not fully merged": delete_branch's refusal of a branch with commits of its
// own, which a forced delete would lose.
std::string not_fully_merged_text(const std::string& name);

// Deletes the local branch {name}; refuses the branch HEAD is on and, unless `force`, a branch
// whose commits are neither in HEAD nor in its upstream ("branch {name} is not fully merged").
Status delete_branch(const std::string& repo_path, const std::string& name, bool force = false);
// Switches the working tree, the index and HEAD to {name}, any revision libgit2 resolves: a local
// branch attaches HEAD; a remote-tracking branch such as "origin/feature" checks out the local
// branch "feature", made there with that upstream when missing (an existing "feature" that does
// not track it is refused); anything else, or any name with `detach`, detaches it. Refuses to
// overwrite local changes; a refusal changes nothing.
Status checkout_branch(const std::string& repo_path, const std::string& name, bool detach = false);

}  // namespace git_client
