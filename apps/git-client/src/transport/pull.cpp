#include "transport/pull.hpp"

#include "common/checkout_watch.hpp"
#include "common/git_handles.hpp"
#include "common/repository_open.hpp"
#include "operations/undo.hpp"
#include "operations/undo_paths.hpp"
#include "transport/fetch.hpp"

namespace git_client {
namespace {

// Moves the working tree and index to `target` first, so that a checkout refused by local
// changes leaves the branch where it was.
Status fast_forward(git_repository* repo, const std::string& branch, const git_oid& target) {
  git_reference* raw_ref = nullptr;
  const std::string ref_name = "refs/heads/" + branch;
  if (int rc = git_reference_lookup(&raw_ref, repo, ref_name.c_str()); rc < 0) return fail_git(rc);
  ReferencePtr ref(raw_ref);

  git_object* raw_target = nullptr;
  if (int rc = git_object_lookup(&raw_target, repo, &target, GIT_OBJECT_ANY); rc < 0) {
    return fail_git(rc);
  }
  ObjectPtr target_object(raw_target);

  git_checkout_options checkout = GIT_CHECKOUT_OPTIONS_INIT;
  checkout.checkout_strategy = GIT_CHECKOUT_SAFE;
  CheckoutWatch checkout_watch(repo);
  checkout_watch.watch(checkout);
  if (int rc = git_checkout_tree(repo, target_object.get(), &checkout); rc < 0) {
    Error error = Error::wrap("cannot pull over local changes", git_error(rc));
    const std::string cause = checkout_watch.describe_conflicts();
    return fail_told(error, "Cannot pull: " + (cause.empty() ? error.cause_message() : cause));
  }

  git_reference* raw_moved = nullptr;
  if (int rc = git_reference_set_target(&raw_moved, ref.get(), &target, "pull: fast-forward");
      rc < 0) {
    return fail_git(rc);
  }
  ReferencePtr moved(raw_moved);
  return {};
}

// The fast-forward as the undo log records it: the branch, the index and the files between the
// two commits. Should the log fail, the pull goes ahead; only its undo is lost.
Status recorded_fast_forward(const std::string& path, git_repository* repo,
                             const std::string& branch, const git_oid& target) {
  std::set<std::string> paths;
  TreePtr head = tree_named(repo, "HEAD");
  TreePtr theirs = tree_named(repo, oid_hex(target));
  add_tree_difference(repo, head.get(), theirs.get(), paths);
  UndoScope scope;
  scope.refs = {"refs/heads/" + branch};
  scope.whole_index = true;
  scope.tree_paths.assign(paths.begin(), paths.end());
  auto recording = UndoRecording::begin(path, {"pull", "pull into " + branch, scope});
  Status pulled = fast_forward(repo, branch, target);
  if (recording) (void)recording->finish();
  return pulled;
}

}  // namespace

Status pull_branch(const std::string& path, const std::optional<std::string>& requested_remote) {
  if (auto fetched = fetch_remote(path, requested_remote); !fetched) return fail(fetched.error());

  auto repo = open_repository(path);
  if (!repo) return fail(repo.error());

  git_reference* raw_head = nullptr;
  if (int rc = git_repository_head(&raw_head, repo->get()); rc < 0) {
    Error error = Error::wrap("no HEAD to pull into", git_error(rc));
    if (rc == GIT_EUNBORNBRANCH) {
      return fail_told(error, "Cannot pull: this branch has no commits yet");
    }
    return fail(std::move(error));
  }
  ReferencePtr head(raw_head);
  if (!git_reference_is_branch(head.get())) return fail("not on a branch — cannot pull");
  const std::string name = git_reference_shorthand(head.get());

  git_reference* raw_branch = nullptr;
  if (int rc = git_branch_lookup(&raw_branch, repo->get(), name.c_str(), GIT_BRANCH_LOCAL);
      rc < 0) {
    return fail_git(rc);
  }
  ReferencePtr branch(raw_branch);

  git_reference* raw_upstream = nullptr;
  if (int rc = git_branch_upstream(&raw_upstream, branch.get()); rc < 0) {
    return fail_told(Error::wrap("branch " + name + " has no upstream", git_error(rc)),
                     "Cannot pull: " + name + " has no upstream branch");
  }
  ReferencePtr upstream(raw_upstream);
  const git_oid* upstream_id = git_reference_target(upstream.get());
  if (upstream_id == nullptr) return fail("upstream has no target");
  const git_oid target = *upstream_id;

  git_annotated_commit* raw_commit = nullptr;
  if (int rc = git_annotated_commit_lookup(&raw_commit, repo->get(), &target); rc < 0) {
    return fail_git(rc);
  }
  AnnotatedCommitPtr their_head(raw_commit);

  git_merge_analysis_t analysis = GIT_MERGE_ANALYSIS_NONE;
  git_merge_preference_t preference = GIT_MERGE_PREFERENCE_NONE;
  const git_annotated_commit* heads[] = {their_head.get()};
  if (int rc = git_merge_analysis(&analysis, &preference, repo->get(), heads, 1); rc < 0) {
    return fail_git(rc);
  }
  if (analysis & GIT_MERGE_ANALYSIS_UP_TO_DATE) return {};
  if (analysis & GIT_MERGE_ANALYSIS_FASTFORWARD) {
    return recorded_fast_forward(path, repo->get(), name, target);
  }
  return fail_told(
      Error("non-fast-forward: " + name + " has diverged from its upstream"),
      "Cannot pull: " + name + " and its upstream have both new commits; merge them in a terminal");
}

}  // namespace git_client
