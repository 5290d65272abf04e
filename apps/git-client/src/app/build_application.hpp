#pragma once

#include <memory>

#include "app/git_client_app.hpp"

namespace git_client {

// The root factory: the sample repository when GIT_CLIENT_SAMPLE selects it; otherwise the
// repository at or above GIT_CLIENT_REPO (else the current directory), or the empty state with
// the current directory in the repository-path input.
std::unique_ptr<GitClientApp> build_application();

// The second factory: the sample repository unless GIT_CLIENT_REPO is present.
std::unique_ptr<GitClientApp> build_demo_application();

// The application on the repository at or above `path`, or the empty state when none loads.
std::unique_ptr<GitClientApp> build_application_at(const std::string& path);
// The application on the sample repository.
std::unique_ptr<GitClientApp> build_sample_application();

}  // namespace git_client
