#pragma once

#include <string>

#include "common/error.hpp"

namespace git_client {

// `git merge --abort`: puts the index and the files the merge changed back to ORIG_HEAD,
// drops every conflict and the merge state. Local changes in files the merge did not touch
// stay. Refused, with nothing changed, when no merge is in progress, when HEAD is no longer
// ORIG_HEAD, or when a file the reset would rewrite has changes that are not staged.
Status abort_merge(const std::string& repo_path);

}  // namespace git_client
