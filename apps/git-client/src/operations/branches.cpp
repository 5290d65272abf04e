/*
 * Creates, deletes and checks out local branches with libgit2. Every HEAD move goes through
 * switch_to, which holds the index lock, checks out safely, writes the index and only then runs a
 * callback that moves HEAD. checkout_branch resolves a name to a local branch first, else by
 * revision parsing. It then detaches, attaches to a local branch, or goes through
 * switch_to_tracking_branch for a remote-tracking ref. create_branch creates the branch, checks it
 * out on a fresh handle and deletes it again when that fails. delete_branch refuses the
 * checked-out branch and, unless forced, one merged nowhere.
 */
#include "operations/branches.hpp"

#include "common/repository_open.hpp"
#include "common/text.hpp"
#include "operations/locked_index.hpp"
#include "operations/operation_support.hpp"

namespace git_client {

using namespace operations_detail;

namespace {

// Whether `tip` is `base` or one of its ancestors.
bool contained_in(git_repository* repo, const git_oid* tip, const git_oid* base) {
  // A null id, from an unborn or missing target, counts as not contained.
  if (tip == nullptr || base == nullptr) return false;
  if (git_oid_equal(tip, base)) return true;
  // descendant_of(base, tip) is 1 when base descends from tip. An error is cleared and counts as
  // not contained.
  const int rc = git_graph_descendant_of(repo, base, tip);
  if (rc < 0) git_error_clear();
  return rc == 1;
}

// `git branch -d`'s test: the branch's commits are all in HEAD, or in its upstream.
bool merged_somewhere(git_repository* repo, git_reference* branch) {
  const git_oid* tip = git_reference_target(branch);
  // HEAD is tried first. An unborn HEAD or a read error falls through to the upstream test.
  if (auto head = read_head_commit(repo);
      head && *head && contained_in(repo, tip, git_commit_id(head->get())))
    return true;
  git_reference* upstream_raw = nullptr;
  // No upstream and not in HEAD: not merged.
  if (git_branch_upstream(&upstream_raw, branch) < 0) {
    git_error_clear();
    return false;
  }
  ReferencePtr upstream(upstream_raw);
  return contained_in(repo, tip, git_reference_target(upstream.get()));
}

// Moves the working tree and the index to `target` (refusing to overwrite local changes), then
// lets `move_head` point HEAD at it. Nothing has changed when the tree cannot be checked out.
template <class MoveHead>
Status switch_to(git_repository* repo, git_object* target, const std::string& name,
                 MoveHead&& move_head) {
  const std::string checkout_context = "checkout tree for " + name;
  // The checkout reads the index and writes it back: under index.lock from before the read, so
  // that a `git add` in between is neither lost nor overwritten.
  auto locked = LockedIndex::acquire(repo);
  if (!locked) return fail(Error::wrap(checkout_context, locked.error()));
  git_checkout_options options;
  git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
  // SAFE refuses to overwrite modified files. The CheckoutWatch collects the conflicting paths so
  // that the refusal can name them, falling back to libgit2's cause when it has none.
  options.checkout_strategy = GIT_CHECKOUT_SAFE;
  CheckoutWatch checkout_watch(repo);
  checkout_watch.watch(options);
  if (int rc = git_checkout_tree(repo, target, &options); rc < 0) {
    Error error = Error::wrap(checkout_context, git_error(rc));
    const std::string cause = checkout_watch.describe_conflicts();
    return fail_told(
        error, "Cannot switch to " + name + ": " + (cause.empty() ? error.cause_message() : cause));
  }
  // move_head runs only once the index is written. Any earlier failure leaves HEAD where it was.
  if (auto ok = locked->write_and_publish(); !ok) {
    return fail(Error::wrap(checkout_context, ok.error()));
  }
  return move_head();
}

Status attach_head(git_repository* repo, const char* ref_name) {
  if (int rc = git_repository_set_head(repo, ref_name); rc < 0) return fail_git(rc);
  return {};
}

// `git switch feature` for the remote-tracking branch `remote_ref` (refs/remotes/origin/feature):
// the local branch "feature" starts there and tracks it; an existing "feature" is checked out
// only when it already tracks that remote branch.
Status switch_to_tracking_branch(git_repository* repo, git_reference* remote_ref,
                                 git_object* target, const std::string& name) {
  const std::string remote_ref_name = git_reference_name(remote_ref);
  GitBuf remote_buf;
  // Finds which remote the ref belongs to. For refs/remotes/origin/feature the remote is origin,
  // so the 20-character prefix refs/remotes/origin/ is cut, leaving "feature".
  if (int rc = git_branch_remote_name(remote_buf.get(), repo, remote_ref_name.c_str()); rc < 0) {
    return fail_git("no remote for " + name, rc);
  }
  const std::string prefix = "refs/remotes/" + remote_buf.str() + "/";
  const std::string local = remote_ref_name.substr(prefix.size());
  const char* remote_short = nullptr;
  // The short name, such as origin/feature, is the upstream given to a new branch and used in
  // messages.
  if (int rc = git_branch_name(&remote_short, remote_ref); rc < 0) return fail_git(rc);
  const std::string upstream = remote_short;

  git_reference* existing_raw = nullptr;
  if (git_branch_lookup(&existing_raw, repo, local.c_str(), GIT_BRANCH_LOCAL) == 0) {
    ReferencePtr existing(existing_raw);
    GitBuf tracked;
    // Full ref names are compared, so a branch tracking some other remote branch of the same short
    // name is refused.
    const bool tracks =
        git_branch_upstream_name(tracked.get(), repo, git_reference_name(existing.get())) == 0 &&
        tracked.str() == remote_ref_name;
    // Clears the error left when the existing branch has no upstream.
    git_error_clear();
    if (!tracks) {
      return fail("a local branch " + local + " already exists and does not track " + upstream);
    }
    git_object* local_target = nullptr;
    if (int rc = git_reference_peel(&local_target, existing.get(), GIT_OBJECT_COMMIT); rc < 0) {
      return fail_git(rc);
    }
    ObjectPtr local_object(local_target);
    const std::string local_ref = git_reference_name(existing.get());
    return switch_to(repo, local_object.get(), local,
                     [&] { return attach_head(repo, local_ref.c_str()); });
  }
  // Clears the not-found error from the lookup above.
  git_error_clear();
  int valid = 0;
  // Checked before the checkout, so an invalid name is refused with the working tree untouched.
  if (git_branch_name_is_valid(&valid, local.c_str()) < 0 || !valid) {
    git_error_clear();
    return fail("cannot create a local branch named " + local);
  }
  // checkout_branch passes the object peeled to GIT_OBJECT_COMMIT, which makes this cast hold.
  git_commit* start = reinterpret_cast<git_commit*>(target);
  // The branch is created, given its upstream and attached inside the callback, so only after the
  // checkout and index write have succeeded.
  return switch_to(repo, target, local, [&]() -> Status {
    git_reference* branch_raw = nullptr;
    if (int rc = git_branch_create(&branch_raw, repo, local.c_str(), start, 0); rc < 0) {
      return fail_git("create branch " + local, rc);
    }
    ReferencePtr branch(branch_raw);
    if (int rc = git_branch_set_upstream(branch.get(), upstream.c_str()); rc < 0) {
      return fail_git("set the upstream of " + local + " to " + upstream, rc);
    }
    return attach_head(repo, git_reference_name(branch.get()));
  });
}

}  // namespace

std::string not_fully_merged_text(const std::string& name) {
  return "branch " + name + " is not fully merged";
}

Status create_branch(const std::string& repo_path, const std::string& name) {
  if (is_blank(name)) {
    return fail_told(Error("empty branch name"), "Cannot create a branch: the name is empty");
  }
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());

  auto start = read_head_commit(repo->get());
  if (!start) return fail(Error::wrap("no HEAD to branch from", start.error()));
  // An unborn HEAD yields an empty pointer: there is no commit to start from.
  if (!*start) {
    return fail_told(Error::wrap("no HEAD to branch from", Error("no commits yet")),
                     "Cannot create " + name + ": this branch has no commits yet");
  }

  const std::string context = "create branch " + name;
  // A name with an embedded NUL would be cut short by c_str() in the C calls, so it is refused
  // first.
  if (auto ok = reject_nul(name, "branch name"); !ok) return fail(Error::wrap(context, ok.error()));
  git_reference* branch_raw = nullptr;
  if (int rc = git_branch_create(&branch_raw, repo->get(), name.c_str(), start->get(), 0); rc < 0) {
    Error error = Error::wrap(context, git_error(rc));
    // Only these two libgit2 codes get their own sentences; every other failure is passed on as
    // wrapped.
    if (rc == GIT_EEXISTS) return fail_told(error, "Cannot create " + name + ": it already exists");
    if (rc == GIT_EINVALIDSPEC) {
      return fail_told(error, "Cannot create " + name + ": that is not a valid branch name");
    }
    return fail(std::move(error));
  }
  ReferencePtr branch(branch_raw);
  // The checkout opens its own handle; this one must not hold anything meanwhile.
  branch.reset();
  // The commit and the branch go before the repository handle they came from.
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

Status delete_branch(const std::string& repo_path, const std::string& name, bool force) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());

  git_reference* head_raw = nullptr;
  // An unreadable HEAD, such as an unborn branch, skips the current-branch test; its error is
  // cleared.
  if (git_repository_head(&head_raw, repo->get()) == 0) {
    ReferencePtr head(head_raw);
    const auto current = utf8_strict(git_reference_shorthand(head.get()));
    // A shorthand that is not valid UTF-8 never matches, so this refusal does not apply to it.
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
  // `force` skips the merged test, as `git branch -D` does.
  if (!force && !merged_somewhere(repo->get(), branch.get())) {
    return fail(not_fully_merged_text(name));
  }
  if (int rc = git_branch_delete(branch.get()); rc < 0)
    return fail_git("delete branch " + name, rc);
  return {};
}

Status checkout_branch(const std::string& repo_path, const std::string& name, bool detach) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());

  const std::string lookup_context = "no such branch " + name;
  if (auto ok = reject_nul(name, "branch name"); !ok) {
    return fail(Error::wrap(lookup_context, ok.error()));
  }
  ObjectPtr object;
  ReferencePtr reference;
  // A local branch of that name wins over a tag or anything else spelled the same, as in git;
  // revision parsing would take the tag first.
  git_reference* branch_raw = nullptr;
  if (git_branch_lookup(&branch_raw, repo->get(), name.c_str(), GIT_BRANCH_LOCAL) == 0) {
    reference.reset(branch_raw);
    git_object* target_raw = nullptr;
    // Follows the branch to the object it points at; the peel to a commit comes below.
    if (int rc = git_reference_peel(&target_raw, reference.get(), GIT_OBJECT_ANY); rc < 0) {
      return fail_git(lookup_context, rc);
    }
    object.reset(target_raw);
  } else {
    git_error_clear();
    git_object* object_raw = nullptr;
    git_reference* reference_raw = nullptr;
    // revparse_ext leaves reference_raw null when the name does not come from a reference, such as
    // a bare commit id. That case is detached below.
    if (int rc = git_revparse_ext(&object_raw, &reference_raw, repo->get(), name.c_str()); rc < 0) {
      return fail_told(Error::wrap(lookup_context, git_error(rc)),
                       "Cannot switch to " + name + ": there is no such branch");
    }
    object.reset(object_raw);
    reference.reset(reference_raw);
  }

  // Checked before the checkout, so that refusing the name leaves the working tree as it was.
  if (reference && !utf8_strict(git_reference_name(reference.get()))) {
    return fail(Error::wrap("branch ref name is not valid UTF-8",
                            Error("invalid UTF-8 in reference name")));
  }
  git_object* peeled_raw = nullptr;
  // Peeling to a commit lets a tag name check out the commit it marks.
  if (int rc = git_object_peel(&peeled_raw, object.get(), GIT_OBJECT_COMMIT); rc < 0) {
    return fail_git(lookup_context, rc);
  }
  ObjectPtr commit(peeled_raw);

  const auto detach_head = [&]() -> Status {
    if (int rc = git_repository_set_head_detached(repo->get(), git_object_id(commit.get()));
        rc < 0) {
      return fail_git(rc);
    }
    return {};
  };
  // Detached when asked, or when nothing named a reference.
  if (detach || !reference) return switch_to(repo->get(), commit.get(), name, detach_head);
  if (git_reference_is_remote(reference.get())) {
    // origin/HEAD stands for the branch it points at.
    if (git_reference_type(reference.get()) == GIT_REFERENCE_SYMBOLIC) {
      git_reference* resolved = nullptr;
      if (int rc = git_reference_resolve(&resolved, reference.get()); rc < 0) {
        return fail_git(lookup_context, rc);
      }
      reference.reset(resolved);
    }
    return switch_to_tracking_branch(repo->get(), reference.get(), commit.get(), name);
  }
  // A local branch: HEAD is attached to its full ref name after the checkout.
  if (git_reference_is_branch(reference.get())) {
    const std::string ref_name = git_reference_name(reference.get());
    return switch_to(repo->get(), commit.get(), name,
                     [&] { return attach_head(repo->get(), ref_name.c_str()); });
  }
  // Any other reference, such as a tag, leaves HEAD detached at its commit.
  return switch_to(repo->get(), commit.get(), name, detach_head);
}

}  // namespace git_client
