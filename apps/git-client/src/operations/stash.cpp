#include "operations/stash.hpp"

#include "common/repository_open.hpp"
#include "common/text.hpp"
#include "operations/operation_state.hpp"
#include "operations/operation_support.hpp"

namespace git_client {

using namespace operations_detail;

Result<std::string> save_stash(const std::string& repo_path, const std::string& message,
                               bool include_untracked) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());

  git_signature* signature_raw = nullptr;
  if (int rc = git_signature_default(&signature_raw, repo->get()); rc < 0) {
    return fail_git("no identity \u2014 set user.name and user.email", rc);
  }
  SignaturePtr signature(signature_raw);

  const std::string text = is_blank(message) ? std::string("WIP") : message;
  if (auto ok = reject_nul(text, "message"); !ok) {
    return fail(Error::wrap("git stash push", ok.error()));
  }
  if (auto ok = ensure_index_unlocked(repo->get()); !ok) {
    return fail(Error::wrap("git stash push", ok.error()));
  }
  git_oid stash_id;
  const uint32_t flags = include_untracked ? GIT_STASH_INCLUDE_UNTRACKED : GIT_STASH_DEFAULT;
  if (int rc = git_stash_save(&stash_id, repo->get(), signature.get(), text.c_str(), flags);
      rc < 0) {
    Error error = Error::wrap("git stash push", git_error(rc));
    if (rc == GIT_ENOTFOUND)
      return fail_told(error, "Nothing to stash: there are no local changes");
    return fail_told(error, "Cannot stash: " + error.cause_message());
  }
  return short_id(stash_id);
}

Result<std::vector<std::string>> apply_stash(const std::string& repo_path, std::size_t position) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  const std::string context = "git stash apply stash@{" + std::to_string(position) + "}";
  if (auto ok = ensure_index_unlocked(repo->get()); !ok)
    return fail(Error::wrap(context, ok.error()));
  git_stash_apply_options options;
  git_stash_apply_options_init(&options, GIT_STASH_APPLY_OPTIONS_VERSION);
  CheckoutConflicts conflicts;
  conflicts.watch(options.checkout_options);
  if (int rc = git_stash_apply(repo->get(), position, &options); rc < 0) {
    Error error = Error::wrap(context, git_error(rc));
    const std::string name = "stash@{" + std::to_string(position) + "}";
    std::string cause = conflicts.describe();
    if (cause.empty()) {
      cause = rc == GIT_ENOTFOUND ? "there is no such stash" : error.cause_message();
    }
    return fail_told(error, "Cannot apply " + name + ": " + cause);
  }
  git_index* index_raw = nullptr;
  if (int rc = git_repository_index(&index_raw, repo->get()); rc < 0) return fail_git(context, rc);
  IndexPtr index(index_raw);
  return conflicted_paths(index.get());
}

Result<std::vector<std::string>> pop_stash(const std::string& repo_path, std::size_t position) {
  auto conflicted = apply_stash(repo_path, position);
  if (!conflicted || !conflicted->empty()) return conflicted;
  if (auto dropped = drop_stash(repo_path, position); !dropped) return fail(dropped.error());
  return conflicted;
}

Status drop_stash(const std::string& repo_path, std::size_t position) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  const std::string name = "stash@{" + std::to_string(position) + "}";
  if (int rc = git_stash_drop(repo->get(), position); rc < 0) {
    Error error = Error::wrap("git stash drop " + name, git_error(rc));
    const std::string cause =
        rc == GIT_ENOTFOUND ? "there is no such stash" : error.cause_message();
    return fail_told(error, "Cannot drop " + name + ": " + cause);
  }
  return {};
}

std::string stash_conflicts_text(std::size_t position, const std::vector<std::string>& paths) {
  return "stash@{" + std::to_string(position) + "} applied with conflicts in " + name_list(paths) +
         "; resolve them, then mark them resolved";
}

}  // namespace git_client
