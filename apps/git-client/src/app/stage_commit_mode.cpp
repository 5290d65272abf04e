#include "app/stage_commit_mode.hpp"

#include <fmt/core.h>

#include "app/environment.hpp"
#include "operations/commit.hpp"

namespace git_client {

varo_ui::launch::PreLaunchOutcome run_stage_commit_mode(const std::string& message,
                                                        std::FILE* out) {
  using varo_ui::launch::PreLaunchOutcome;
  const std::string path = environment::repository_start_path();
  auto committed = stage_all_and_commit(path, message);
  if (!committed) return PreLaunchOutcome::failure(committed.error().sentence());
  fmt::print(out, "git_client: committed {} to {}\n", committed->substr(0, 7), path);
  std::fflush(out);
  return PreLaunchOutcome::handled();
}

}  // namespace git_client
