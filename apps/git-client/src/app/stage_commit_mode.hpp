#pragma once

#include <cstdio>
#include <string>

#include "varo_ui/launch.hpp"

namespace git_client {

// "--stage-commit MESSAGE": stages every change of the repository named by GIT_CLIENT_REPO
// (else the current directory) and commits it, with the repository's hooks and signing as for
// any commit (a failing hook's output goes to standard error); prints
// "git_client: committed {7 characters} to {path}" on `out`.
varo_ui::launch::PreLaunchOutcome run_stage_commit_mode(const std::string& message,
                                                        std::FILE* out = stdout);

}  // namespace git_client
