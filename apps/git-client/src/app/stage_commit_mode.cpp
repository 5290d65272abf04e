/*
 * Stages every change and commits it from the command line without opening the window, then
 * reports the short commit id or the failure.
 */
#include "app/stage_commit_mode.hpp"

#include <fmt/core.h>

#include "app/environment.hpp"
#include "operations/commit.hpp"

namespace git_client {

varo_ui::launch::PreLaunchOutcome run_stage_commit_mode(const std::string& message,
                                                        std::FILE* out) {
  using varo_ui::launch::PreLaunchOutcome;
  const std::string path = environment::repository_start_path();
  HookTranscript hooks;
  // The empty braces give the default commit options; the transcript collects hook runs so a
  // failure can print them.
  auto committed = stage_all_and_commit(path, message, {}, &hooks);
  if (!committed) {
    // The failing hook's own words say what to fix.
    if (hooks.stopped_by && !hooks.runs.empty())
      std::fputs(hooks.runs.back().output.c_str(), stderr);
    return PreLaunchOutcome::failure(committed.error().sentence());
  }
  // Only the first seven characters of the returned commit id are printed.
  fmt::print(out, "git_client: committed {} to {}\n", committed->substr(0, 7), path);
  std::fflush(out);
  return PreLaunchOutcome::handled();
}

}  // namespace git_client
