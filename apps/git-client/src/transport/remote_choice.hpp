#pragma once

#include <git2.h>

#include <optional>
#include <string>

#include "common/error.hpp"

namespace git_client {

// The remote a fetch or push talks to: the requested one when it exists (exact, case-sensitive
// name), otherwise "origin" when present, otherwise the first remote libgit2 lists.
// Failures: "no remote named {name}", "no remotes configured", or libgit2's listing error.
Result<std::string> choose_remote(git_repository* repo,
                                  const std::optional<std::string>& requested);

}  // namespace git_client
