#pragma once

#include <string>

#include "common/error.hpp"

namespace git_client {

// Records the index as a new commit on top of HEAD (moving the branch HEAD names, or HEAD itself
// when detached), with the configured identity as author and committer. The message is stored
// exactly as given. Returns the new commit's 7-character short id.
Result<std::string> commit(const std::string& repo_path, const std::string& message);

}  // namespace git_client
