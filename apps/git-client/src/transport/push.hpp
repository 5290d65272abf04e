#pragma once

#include <optional>
#include <string>

#include "common/error.hpp"

namespace git_client {

// Pushes the current branch to the branch of the same name on the chosen remote (see
// choose_remote), never forced. Failures of the push itself, including a reference the remote
// refused ("remote rejected {reference}: {status}"), are wrapped in "git push {remote} {name}".
// The sentence of what happened: "Pushed main to origin", with ", now tracking origin/main" the
// first time.
Result<std::string> push_branch(const std::string& path,
                                const std::optional<std::string>& requested_remote);

}  // namespace git_client
