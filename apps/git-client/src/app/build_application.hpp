#pragma once

#include <memory>

#include "app/git_client_app.hpp"

namespace git_client {

// Whether the application waits for each piece of repository work (the command line, tests,
// the one-shot modes) or lets it run while the window goes on, reloading after changes other
// programs make.
enum class Timing { Settled, Background };

// The root factory: the sample repository when GIT_CLIENT_SAMPLE selects it; otherwise the
// repository at or above GIT_CLIENT_REPO (else the current directory), or the empty state with
// the current directory in the repository-path input.
std::unique_ptr<GitClientApp> build_application(Timing timing = Timing::Settled);

// The second factory: the sample repository unless GIT_CLIENT_REPO is present.
std::unique_ptr<GitClientApp> build_demo_application(Timing timing = Timing::Settled);

// The application on the repository at or above `path`, or the empty state when none loads.
// In the background the window starts at once with the repository's name and a loading state.
std::unique_ptr<GitClientApp> build_application_at(const std::string& path,
                                                   Timing timing = Timing::Settled);
// The application on the sample repository.
std::unique_ptr<GitClientApp> build_sample_application();

}  // namespace git_client
