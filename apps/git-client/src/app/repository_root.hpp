#pragma once

#include <string>

namespace git_client {

// The working directory of the repository discovered at or above `path` (parents searched
// across file systems, no ceiling), without a trailing slash; `path` unchanged when there is
// no such repository or it has no working directory.
std::string resolve_repository_root(const std::string& path);

}  // namespace git_client
