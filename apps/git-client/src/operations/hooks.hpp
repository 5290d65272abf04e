#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client {

// One hook program that ran, and what it printed (standard output and error interleaved, only
// the last part of a long output).
struct HookRun {
  std::string hook;  // "pre-commit"
  int exit_status = 0;
  std::string output;
  bool output_cut = false;  // the beginning of the output was dropped
};

// The hooks of one commit attempt, in the order they ran.
struct HookTranscript {
  std::vector<HookRun> runs;
  // The hook whose failure stopped the commit, if one did.
  std::optional<std::string> stopped_by;
};

// How long one hook may run before it is stopped and counted as failed.
inline constexpr std::chrono::minutes HOOK_DEADLINE{5};

namespace operations_detail {

// The repository's hooks as git finds them: in core.hooksPath (a relative path taken from the
// working-tree root, where hooks run) or else in the hooks folder of the repository. A hook is a
// file with the hook's name that this user may execute; a file without the exec bit is ignored,
// as git ignores it.
class Hooks {
 public:
  static Result<Hooks> of(git_repository* repo);

  const std::string& folder() const { return folder_; }
  // The hook's program, or nothing when there is no executable hook of that name.
  std::optional<std::string> find(std::string_view name) const;

  // Runs hook `name` with `arguments`, without a shell, in the working-tree root (the repository
  // folder when bare), with GIT_DIR and GIT_INDEX_FILE (`index_file`) set and `input` on its
  // standard input. Nothing when the hook does not exist. A hook that cannot be started or runs
  // past HOOK_DEADLINE counts as failed, with the reason as its output.
  std::optional<HookRun> run(std::string_view name, const std::vector<std::string>& arguments,
                             const std::string& index_file, std::string_view input = {}) const;

 private:
  Hooks(std::string folder, std::string run_in, std::string git_dir)
      : folder_(std::move(folder)), run_in_(std::move(run_in)), git_dir_(std::move(git_dir)) {}

  std::string folder_;
  std::string run_in_;
  std::string git_dir_;
};

}  // namespace operations_detail
}  // namespace git_client
