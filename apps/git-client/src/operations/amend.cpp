/*
 * Decides whether HEAD's commit may be amended. commit_to_amend first filters on the repository
 * state and then requires a commit on HEAD. Unless `even_if_pushed` is set, it asks
 * upstream_containing whether the branch's upstream already holds that commit. Each refusal goes
 * through refuse, which pairs an error text with a sentence via fail_told.
 */
#include "operations/amend.hpp"

#include <optional>

#include "operations/operation_support.hpp"

namespace git_client {

std::string amend_pushed_text(const std::string& upstream) {
  return "The commit is on " + upstream + ". Amend anyway?";
}

namespace operations_detail {
namespace {

// The short name of the upstream of HEAD's branch when it contains `commit`; nothing when HEAD
// is detached, the branch has no upstream, or the upstream does not contain the commit.
Result<std::optional<std::string>> upstream_containing(git_repository* repo,
                                                       const git_commit* commit) {
  git_reference* head_raw = nullptr;
  if (int rc = git_repository_head(&head_raw, repo); rc < 0) return fail_git("read HEAD", rc);
  ReferencePtr head(head_raw);
  // Detached HEAD: no branch, so no upstream to compare with.
  if (!git_reference_is_branch(head.get())) return std::optional<std::string>();
  git_reference* upstream_raw = nullptr;
  if (int rc = git_branch_upstream(&upstream_raw, head.get()); rc < 0) {
    git_error_clear();
    // The libgit2 error is cleared so that a missing upstream does not leave a stale last error.
    return std::optional<std::string>();  // no upstream, or one that does not exist yet
  }
  ReferencePtr upstream(upstream_raw);
  const git_oid* upstream_id = git_reference_target(upstream.get());
  if (upstream_id == nullptr) return std::optional<std::string>();
  const git_oid* id = git_commit_id(commit);
  // Equal ids settle it at once. Otherwise descendant_of returns 1 when the upstream descends from
  // the commit (e.g. upstream at the commit's child), 0 when it does not, and negative on error.
  bool contained = git_oid_equal(upstream_id, id);
  if (!contained) {
    const int rc = git_graph_descendant_of(repo, upstream_id, id);
    if (rc < 0) return fail_git("compare with the upstream", rc);
    contained = rc == 1;
  }
  if (!contained) return std::optional<std::string>();
  // The shorthand is the short form, such as origin/main, used in the question and the refusal.
  return std::optional<std::string>(git_reference_shorthand(upstream.get()));
}

std::unexpected<Error> refuse(std::string text, std::string sentence) {
  return fail_told(Error(std::move(text)), std::move(sentence));
}

}  // namespace

Result<CommitPtr> commit_to_amend(git_repository* repo, bool even_if_pushed) {
  switch (git_repository_state(repo)) {
    case GIT_REPOSITORY_STATE_NONE:
      break;
    case GIT_REPOSITORY_STATE_MERGE:
      return refuse("amend during a merge", "Cannot amend: a merge is in progress");
    case GIT_REPOSITORY_STATE_CHERRYPICK:
    case GIT_REPOSITORY_STATE_CHERRYPICK_SEQUENCE:
      return refuse("amend during a cherry-pick", "Cannot amend: a cherry-pick is in progress");
    case GIT_REPOSITORY_STATE_REVERT:
    case GIT_REPOSITORY_STATE_REVERT_SEQUENCE:
      return refuse("amend during a revert", "Cannot amend: a revert is in progress");
    // These rebase states fall through to the same checks as a clean repository.
    case GIT_REPOSITORY_STATE_REBASE_MERGE:
    case GIT_REPOSITORY_STATE_REBASE_INTERACTIVE:
      // A rebase stopped to edit a commit is where git's users amend it.
      break;
    // Every state not listed above, such as bisect or am, is refused.
    default:
      return refuse("amend during another operation",
                    "Cannot amend: another operation (bisect, am) is in progress");
  }
  auto head = read_head_commit(repo);
  if (!head) return fail(head.error());
  // read_head_commit yields an empty pointer on an unborn branch.
  if (!*head) return refuse("nothing to amend", "Cannot amend: there is no commit yet");
  if (!even_if_pushed) {
    auto upstream = upstream_containing(repo, head->get());
    // An error while checking the upstream fails the amend rather than skipping the check.
    if (!upstream) return fail(Error::wrap("amend", upstream.error()));
    if (*upstream) {
      return refuse("the commit to amend is on " + **upstream, amend_pushed_text(**upstream));
    }
  }
  return std::move(*head);
}

}  // namespace operations_detail
}  // namespace git_client
