#pragma once

#include <string>

namespace git_client {

// The working directory of the repository discovered at or above `path` (parents searched
// across file systems, no ceiling), without a trailing slash; `path` unchanged when there is
// no such repository or it has no working directory.
std::string resolve_repository_root(const std::string& path);

// Starts resolve_repository_root(path) on a thread of its own; the next resolve_repository_root
// of the same path takes that answer. At start-up libgit2's own initialisation (milliseconds)
// then overlaps the display's instead of delaying the window's first frame.
void begin_resolving_repository_root(const std::string& path);

}  // namespace git_client
