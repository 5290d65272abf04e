#pragma once

#include <optional>
#include <string>

#include "common/error.hpp"

namespace git_client {

// Fetches (as fetch_remote), then fast-forwards the current branch to its upstream with a safe
// checkout. A branch that has diverged is merged or rebased onto its upstream as pull.rebase,
// branch.<name>.rebase and pull.ff say; with nothing configured it fails with "non-fast-forward:
// {name} has diverged from its upstream". Local changes in the way fail with "cannot pull over
// local changes" without moving the branch. The sentence of what happened: "Already up to date",
// "Pulled 3 commits into main", "Rebased main onto 1a2b3c4".
Result<std::string> pull_branch(const std::string& path,
                                const std::optional<std::string>& requested_remote);

// Remembers in the repository's own settings how pulls bring a diverged branch together with its
// upstream: pull.rebase true (rebase) or false (merge).
Status remember_pull_choice(const std::string& path, bool rebase);

}  // namespace git_client
