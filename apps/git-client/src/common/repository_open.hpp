#pragma once

#include <string>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client {

// Discovers the repository at or above `path` (crossing file systems, no ceiling) and opens it.
// Failure: "no git repository at or above {path}" wrapping the libgit2 error, told as "No git
// repository at {path}" when there is none; a repository found but unreadable says why.
Result<RepositoryPtr> open_repository(const std::string& path);

}  // namespace git_client
