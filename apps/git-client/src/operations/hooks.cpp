/*
 * Finds where a repository's hooks live and runs them. Hooks::of settles, once, the hook folder,
 * the folder hooks run in and the GIT_DIR they see. find treats a missing or non-executable file
 * the same way. run passes the arguments, index file and input to bounded_command, merging the
 * hook's output streams and keeping only their tail. A hook that cannot start or times out becomes
 * a HookRun with exit status -1 and the reason as its output.
 */
#include "operations/hooks.hpp"

#include <unistd.h>

#include "bounded_command/bounded_command.hpp"
#include "operations/config_values.hpp"

namespace git_client::operations_detail {
namespace {

// Enough of a hook's output to show its last lines; the rest is dropped from the front.
constexpr size_t HOOK_OUTPUT_KEPT = 64 * 1024;

// Trailing slashes are stripped but a lone "/" is kept: "a//" becomes "a", and "/" stays "/".
std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

Result<Hooks> Hooks::of(git_repository* repo) {
  const std::string git_dir = without_trailing_slash(git_repository_path(repo));
  const char* workdir = git_repository_workdir(repo);
  const std::string run_in = workdir != nullptr ? without_trailing_slash(workdir) : git_dir;

  auto configured = config_path(repo, "core.hooksPath");
  if (!configured) return fail(Error::wrap("find the hooks", configured.error()));
  std::string folder;
  if (*configured && !(*configured)->empty()) {
    folder = **configured;
    // A relative core.hooksPath is resolved against the folder hooks run in: the working-tree
    // root, or the git folder when the repository is bare.
    if (folder.front() != '/') folder = run_in + "/" + folder;
  } else {
    // The common folder is used, so linked worktrees share the main repository's hooks folder.
    folder = without_trailing_slash(git_repository_commondir(repo)) + "/hooks";
  }
  return Hooks(without_trailing_slash(std::move(folder)), run_in, git_dir);
}

std::optional<std::string> Hooks::find(std::string_view name) const {
  std::string program = folder_ + "/" + std::string(name);
  // A file this process may not execute is treated as no hook at all.
  if (::access(program.c_str(), X_OK) != 0) return std::nullopt;
  return program;
}

std::optional<HookRun> Hooks::run(std::string_view name, const std::vector<std::string>& arguments,
                                  const std::string& index_file, std::string_view input) const {
  auto program = find(name);
  if (!program) return std::nullopt;
  bounded_command::Options options;
  options.working_directory = run_in_;
  options.environment = {{"GIT_DIR", git_dir_}, {"GIT_INDEX_FILE", index_file}};
  // The message comes from the commit box, never from an editor the hook could start.
  if (name == "prepare-commit-msg" || name == "commit-msg") {
    options.environment.emplace_back("GIT_EDITOR", ":");
  }
  // Git sends a hook's standard output to its standard error: both are the hook's messages.
  options.error_output = bounded_command::ErrorOutput::IntoOutput;
  options.keep_output_tail = true;

  HookRun ran{std::string(name), 0, {}, false};
  auto finished =
      bounded_command::run(*program, arguments, input, HOOK_OUTPUT_KEPT, HOOK_DEADLINE, options);
  if (!finished) {
    // -1 stands for "no exit status", since the hook either never started or was stopped.
    ran.exit_status = -1;
    // HOOK_DEADLINE is counted in minutes, so a value of 5 reads "within 5 minutes".
    ran.output = finished.error().kind == bounded_command::FailureKind::TimedOut
                     ? "the hook did not finish within " + std::to_string(HOOK_DEADLINE.count()) +
                           " minutes and was stopped"
                     : "the hook could not be run: " + finished.error().message;
    return ran;
  }
  ran.exit_status = finished->exit_status;
  ran.output = std::move(finished->output);
  ran.output_cut = finished->output_cut;
  return ran;
}

}  // namespace git_client::operations_detail
