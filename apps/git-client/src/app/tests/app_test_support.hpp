#pragma once

#include <map>
#include <optional>
#include <string>

#include "app/git_client_app.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_repo.hpp"
#include "varo_actions/dispatch_result.hpp"

namespace git_client::app_testing {

// Sets or unsets environment variables for its lifetime and restores the previous values.
using testing::ScopedEnv;

// Changes the working directory for its lifetime.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
  ~ScopedCwd();

 private:
  std::string saved_;
};

// The environment variables the application reads, all unset, and the en-US catalog active.
class CleanEnvironment {
 public:
  CleanEnvironment();

 private:
  ScopedEnv env_;
};

// A repository with one commit (a.txt, b.txt), then: a.txt modified and staged, b.txt modified,
// new.txt untracked.
testing::TempRepo repo_with_changes();

// Dispatches `json` the way the action framework would for a control of the given type.
varo_actions::DispatchResult dispatch(GitClientApp& app, std::uint8_t type,
                                      const std::string& json);
// The failure message, or "" when the dispatch did not fail.
std::string failure_of(const varo_actions::DispatchResult& result);

}  // namespace git_client::app_testing
