#pragma once

#include <string>

#include "common/error.hpp"

namespace git_client {

// Creates refs/heads/{name} at HEAD's commit and checks it out; working-tree changes are kept.
Status create_branch(const std::string& repo_path, const std::string& name);
// Deletes the local branch {name}; refuses the branch HEAD is on.
Status delete_branch(const std::string& repo_path, const std::string& name);
// Switches the working tree, the index and HEAD to {name}, any revision libgit2 resolves: a local
// branch attaches HEAD, anything else detaches it. Refuses to overwrite local changes.
Status checkout_branch(const std::string& repo_path, const std::string& name);

}  // namespace git_client
