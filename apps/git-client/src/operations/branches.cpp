#include "operations/branches.hpp"

#include "common/repository_open.hpp"
#include "common/text.hpp"
#include "operations/operation_support.hpp"

namespace git_client {

using namespace operations_detail;

Status create_branch(const std::string& repo_path, const std::string& name) {
  if (is_blank(name)) {
    return fail_told(Error("empty branch name"), "Cannot create a branch: the name is empty");
  }
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());

  auto start = read_head_commit(repo->get());
  if (!start) return fail(Error::wrap("no HEAD to branch from", start.error()));
  if (!*start) {
    return fail_told(Error::wrap("no HEAD to branch from", Error("no commits yet")),
                     "Cannot create " + name + ": this branch has no commits yet");
  }

  const std::string context = "create branch " + name;
  if (auto ok = reject_nul(name, "branch name"); !ok) return fail(Error::wrap(context, ok.error()));
  git_reference* branch_raw = nullptr;
  if (int rc = git_branch_create(&branch_raw, repo->get(), name.c_str(), start->get(), 0); rc < 0) {
    Error error = Error::wrap(context, git_error(rc));
    if (rc == GIT_EEXISTS) return fail_told(error, "Cannot create " + name + ": it already exists");
    if (rc == GIT_EINVALIDSPEC) {
      return fail_told(error, "Cannot create " + name + ": that is not a valid branch name");
    }
    return fail(std::move(error));
  }
  ReferencePtr branch(branch_raw);
  // The checkout opens its own handle; this one must not hold anything meanwhile.
  branch.reset();
  start->reset();
  repo->reset();
  auto switched = checkout_branch(repo_path, name);
  if (switched) return {};
  // A branch that could not be checked out is not left behind.
  if (auto reopened = open_repository(repo_path)) {
    git_reference* created_raw = nullptr;
    if (git_branch_lookup(&created_raw, reopened->get(), name.c_str(), GIT_BRANCH_LOCAL) == 0) {
      ReferencePtr created(created_raw);
      if (git_branch_delete(created.get()) < 0) git_error_clear();
    } else {
      git_error_clear();
    }
  }
  return switched;
}

Status delete_branch(const std::string& repo_path, const std::string& name) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());

  git_reference* head_raw = nullptr;
  if (git_repository_head(&head_raw, repo->get()) == 0) {
    ReferencePtr head(head_raw);
    const auto current = utf8_strict(git_reference_shorthand(head.get()));
    if (current && *current == name) {
      return fail_told(Error("cannot delete the checked-out branch " + name),
                       "Cannot delete " + name + ": it is the branch checked out");
    }
  } else {
    git_error_clear();
  }

  const std::string lookup_context = "no such local branch " + name;
  if (auto ok = reject_nul(name, "branch name"); !ok) {
    return fail(Error::wrap(lookup_context, ok.error()));
  }
  git_reference* branch_raw = nullptr;
  if (int rc = git_branch_lookup(&branch_raw, repo->get(), name.c_str(), GIT_BRANCH_LOCAL);
      rc < 0) {
    return fail_told(Error::wrap(lookup_context, git_error(rc)),
                     "Cannot delete " + name + ": there is no such local branch");
  }
  ReferencePtr branch(branch_raw);
  if (int rc = git_branch_delete(branch.get()); rc < 0)
    return fail_git("delete branch " + name, rc);
  return {};
}

Status checkout_branch(const std::string& repo_path, const std::string& name) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());

  const std::string lookup_context = "no such branch " + name;
  if (auto ok = reject_nul(name, "branch name"); !ok) {
    return fail(Error::wrap(lookup_context, ok.error()));
  }
  git_object* object_raw = nullptr;
  git_reference* reference_raw = nullptr;
  if (int rc = git_revparse_ext(&object_raw, &reference_raw, repo->get(), name.c_str()); rc < 0) {
    return fail_told(Error::wrap(lookup_context, git_error(rc)),
                     "Cannot switch to " + name + ": there is no such branch");
  }
  ObjectPtr object(object_raw);
  ReferencePtr reference(reference_raw);

  // Checked before the checkout, so that refusing the name leaves the working tree as it was.
  if (reference && !utf8_strict(git_reference_name(reference.get()))) {
    return fail(Error::wrap("branch ref name is not valid UTF-8",
                            Error("invalid UTF-8 in reference name")));
  }

  const std::string checkout_context = "checkout tree for " + name;
  if (auto ok = ensure_index_unlocked(repo->get()); !ok) {
    return fail(Error::wrap(checkout_context, ok.error()));
  }
  git_checkout_options options;
  git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
  options.checkout_strategy = GIT_CHECKOUT_SAFE;
  CheckoutConflicts conflicts;
  conflicts.watch(options);
  if (int rc = git_checkout_tree(repo->get(), object.get(), &options); rc < 0) {
    Error error = Error::wrap(checkout_context, git_error(rc));
    const std::string cause = conflicts.describe();
    return fail_told(
        error, "Cannot switch to " + name + ": " + (cause.empty() ? error.cause_message() : cause));
  }

  if (reference) {
    if (int rc = git_repository_set_head(repo->get(), git_reference_name(reference.get()));
        rc < 0) {
      return fail_git(rc);
    }
  } else if (int rc = git_repository_set_head_detached(repo->get(), git_object_id(object.get()));
             rc < 0) {
    return fail_git(rc);
  }
  return {};
}

}  // namespace git_client
