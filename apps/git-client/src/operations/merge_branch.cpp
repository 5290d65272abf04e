/*
 * Merges one named source into the branch HEAD names. merge_source resolves the name to an
 * annotated commit and the label git's message uses, configured_fast_forward settles whether
 * moving forward is allowed, and git_merge_analysis chooses between nothing to do,
 * fast_forward_branch and a real merge. The fast-forward checkout and git_merge both run while a
 * LockedIndex holds index.lock, so their index changes are published under the lock.
 * write_orig_head runs before either change. A clean merge is then committed through commit(),
 * while a conflicted one stops with the merge message and MERGE_MODE written for a later continue.
 */
#include "operations/merge_branch.hpp"

#include <algorithm>

#include "common/checkout_watch.hpp"
#include "common/repository_open.hpp"
#include "operations/commit.hpp"
#include "operations/config_values.hpp"
#include "operations/locked_index.hpp"
#include "operations/operation_state.hpp"
#include "operations/operation_support.hpp"
#include "operations/stopped_operation.hpp"

namespace git_client {

using namespace operations_detail;

namespace {

struct MergeSource {
  // The annotated commit that both the analysis and git_merge read.
  AnnotatedCommitPtr commit;
  std::string label;  // "branch 'topic'", as the merge message names it
};

// How git's merge message names a commit given by an expression: "topic~2" and "topic^" of a
// branch are "branch 'topic' (early part)", "topic~0" is "branch 'topic'", anything else
// "commit 'NAME'".
std::string ancestor_label(git_repository* repo, const std::string& name) {
  // Counts the trailing characters of the ancestry suffix: a run of '^', or a '~' with its digits.
  size_t suffix = 0;
  bool early = false;
  while (suffix < name.size() && name[name.size() - 1 - suffix] == '^') ++suffix;
  if (suffix > 0) {
    // A '^' run names a parent, so the result is always the early part; for example 'topic^^'
    // gives suffix 2 and branch 'topic'.
    early = true;
  } else if (const size_t tilde = name.rfind('~'); tilde != std::string::npos) {
    // all_of is true for an empty string, so a bare trailing '~' is accepted too.
    const std::string digits = name.substr(tilde + 1);
    if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      // For example 'topic~12': tilde at 5, size 8, suffix 3, leaving 'topic'.
      suffix = name.size() - tilde;
      // "topic~" is "topic~1"; "topic~0" is the branch itself.
      early = digits.empty() || digits.find_first_not_of('0') != std::string::npos;
    }
  }
  // Keeps at least one character before the suffix; '~3' gives suffix 3 equal to its size and
  // falls through to the commit label.
  if (suffix > 0 && suffix < name.size()) {
    const std::string branch = name.substr(0, name.size() - suffix);
    git_reference* raw = nullptr;
    // Only a local branch earns the branch label; a tag or remote name with a suffix is named as a
    // commit.
    if (git_reference_lookup(&raw, repo, ("refs/heads/" + branch).c_str()) == 0) {
      ReferencePtr found(raw);
      return "branch '" + branch + "'" + (early ? " (early part)" : "");
    }
    // Clears the failed lookup's error so it cannot surface in a later message.
    git_error_clear();
  }
  return "commit '" + name + "'";
}

Result<MergeSource> merge_source(git_repository* repo, const std::string& name) {
  // Tried in this order, so a local branch shadows a remote-tracking branch or tag of the same
  // name.
  const std::pair<std::string, std::string> kinds[] = {{"refs/heads/", "branch"},
                                                       {"refs/remotes/", "remote-tracking branch"},
                                                       {"refs/tags/", "tag"}};
  for (const auto& [prefix, kind] : kinds) {
    git_reference* raw = nullptr;
    // Any lookup failure, not only absence, moves on to the next kind.
    if (git_reference_lookup(&raw, repo, (prefix + name).c_str()) < 0) {
      git_error_clear();
      continue;
    }
    ReferencePtr ref(raw);
    git_annotated_commit* commit = nullptr;
    // A reference that exists but cannot become an annotated commit ends the search with an error
    // instead of trying the next kind.
    if (int rc = git_annotated_commit_from_ref(&commit, repo, ref.get()); rc < 0) {
      return fail_git("merge " + name, rc);
    }
    return MergeSource{AnnotatedCommitPtr(commit), kind + " '" + name + "'"};
  }
  git_annotated_commit* commit = nullptr;
  // Names matching no reference are parsed as revision expressions such as 'topic~2' or a commit
  // id.
  if (int rc = git_annotated_commit_from_revspec(&commit, repo, name.c_str()); rc < 0) {
    return fail_told(Error::wrap("merge " + name, git_error(rc)),
                     "Cannot merge " + name + ": no branch, tag or commit has that name");
  }
  return MergeSource{AnnotatedCommitPtr(commit), ancestor_label(repo, name)};
}

// The branch HEAD names ("main"), or "HEAD" when detached.
std::string current_branch(git_repository* repo) {
  git_reference* raw = nullptr;
  // An unborn or unreadable HEAD is named as detached.
  if (git_repository_head(&raw, repo) < 0) {
    git_error_clear();
    return "HEAD";
  }
  ReferencePtr head(raw);
  return git_reference_is_branch(head.get()) ? git_reference_shorthand(head.get()) : "HEAD";
}

// merge.ff: "only" and false narrow what the default allows.
Result<FastForward> configured_fast_forward(git_repository* repo, FastForward asked) {
  // An explicit choice from the caller wins over configuration.
  if (asked != FastForward::AsConfigured) return asked;
  auto text = config_text(repo, "merge.ff");
  if (!text) return fail(text.error());
  if (!*text) return FastForward::AsConfigured;
  if (**text == "only") return FastForward::Only;
  int value = 1;
  // A value that is neither 'only' nor a boolean is ignored, and the default is kept.
  if (git_config_parse_bool(&value, (*text)->c_str()) < 0) {
    git_error_clear();
    return FastForward::AsConfigured;
  }
  // True maps to AsConfigured, which allows a fast-forward; false forces a merge commit.
  return value ? FastForward::AsConfigured : FastForward::Never;
}

}  // namespace

namespace operations_detail {

// The working tree and index move first, inside the lock scope; the reference moves only after the
// new index is published, so a refused checkout leaves the branch where it was.
Status fast_forward_branch(git_repository* repo, const std::string& branch, const git_oid& target,
                           const std::string& message, const std::string& action) {
  git_reference* raw_ref = nullptr;
  if (int rc = git_reference_lookup(&raw_ref, repo, branch.c_str()); rc < 0) return fail_git(rc);
  ReferencePtr ref(raw_ref);
  git_object* raw_target = nullptr;
  if (int rc = git_object_lookup(&raw_target, repo, &target, GIT_OBJECT_COMMIT); rc < 0) {
    return fail_git(rc);
  }
  ObjectPtr target_object(raw_target);
  {
    // Locking before the checkout makes git_checkout_tree update the locked copy, which
    // write_and_publish then installs.
    auto locked = LockedIndex::acquire(repo);
    if (!locked) return fail(locked.error());
    git_checkout_options checkout;
    git_checkout_options_init(&checkout, GIT_CHECKOUT_OPTIONS_VERSION);
    checkout.checkout_strategy = GIT_CHECKOUT_SAFE;
    // Records the paths the checkout refuses, so the message below can name them.
    CheckoutWatch checkout_watch(repo);
    checkout_watch.watch(checkout);
    // Returning here drops locked, which removes index.lock and the copy and leaves the index
    // untouched.
    if (int rc = git_checkout_tree(repo, target_object.get(), &checkout); rc < 0) {
      Error error = Error::wrap("cannot " + action + " over local changes", git_error(rc));
      // Falls back to libgit2's own cause when the watch saw no conflicting path.
      const std::string cause = checkout_watch.describe_conflicts();
      return fail_told(error,
                       "Cannot " + action + ": " + (cause.empty() ? error.cause_message() : cause));
    }
    if (auto ok = locked->write_and_publish(); !ok) return ok;
  }
  git_reference* raw_moved = nullptr;
  // The reflog entry of the move carries message.
  if (int rc = git_reference_set_target(&raw_moved, ref.get(), &target, message.c_str()); rc < 0) {
    return fail_git(rc);
  }
  ReferencePtr moved(raw_moved);
  return {};
}

}  // namespace operations_detail

Result<std::string> merge_branch(const std::string& repo_path, const std::string& name,
                                 FastForward fast_forward, const std::string& described_as) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  git_repository* r = repo->get();
  // Any operation already stopped mid-way blocks a new merge.
  if (const auto stopped = stopped_operation(r); stopped != StoppedOperation::None) {
    return fail_told(Error("busy"), busy_sentence(stopped));
  }
  if (auto ok = refuse_staged_changes(r, "merge"); !ok) return fail(ok.error());
  auto source = merge_source(r, name);
  if (!source) return fail(source.error());
  auto ff = configured_fast_forward(r, fast_forward);
  if (!ff) return fail(ff.error());

  git_merge_analysis_t analysis = GIT_MERGE_ANALYSIS_NONE;
  git_merge_preference_t preference = GIT_MERGE_PREFERENCE_NONE;
  const git_annotated_commit* heads[] = {source->commit.get()};
  // Analysis of a single head, reported as flags: up to date, fast-forward possible, or a normal
  // merge needed.
  if (int rc = git_merge_analysis(&analysis, &preference, r, heads, 1); rc < 0) {
    return fail_git("merge " + name, rc);
  }
  if (analysis & GIT_MERGE_ANALYSIS_UP_TO_DATE) return std::string("Already up to date");
  const git_oid target = *git_annotated_commit_id(source->commit.get());
  // A fast-forward is taken unless Never was asked for or configured; both Only and AsConfigured
  // allow it.
  if ((analysis & GIT_MERGE_ANALYSIS_FASTFORWARD) && *ff != FastForward::Never) {
    git_reference* raw_head = nullptr;
    if (int rc = git_repository_head(&raw_head, r); rc < 0) return fail_git("HEAD", rc);
    ReferencePtr head(raw_head);
    // The full reference name, as fast_forward_branch looks it up.
    const std::string branch = git_reference_name(head.get());
    if (auto ok = write_orig_head(r); !ok) return fail(ok.error());
    if (auto ok = fast_forward_branch(r, branch, target, "merge " + name + ": Fast-forward",
                                      "merge " + name);
        !ok) {
      return fail(ok.error());
    }
    return "Fast-forwarded to " + name + " (" + short_id(target) + ")";
  }
  // Reached only when no fast-forward was possible, so Only refuses here.
  if (*ff == FastForward::Only) {
    return fail_told(Error("not a fast-forward"),
                     "Cannot merge " + name + ": it is not possible to fast-forward");
  }

  // For example, merging 'topic' while on dev gives "Merge branch 'topic' into dev"; on main it
  // gives just "Merge branch 'topic'".
  const std::string into = current_branch(r);
  std::string message = "Merge " + (described_as.empty() ? source->label : described_as);
  if (into != "main" && into != "master") message += " into " + into;
  message += "\n";
  if (auto ok = write_orig_head(r); !ok) return fail(ok.error());
  std::vector<std::string> conflicts;
  {
    auto locked = LockedIndex::acquire(r);
    if (!locked) return fail(locked.error());
    git_merge_options merge_options;
    git_merge_options_init(&merge_options, GIT_MERGE_OPTIONS_VERSION);
    git_checkout_options checkout;
    git_checkout_options_init(&checkout, GIT_CHECKOUT_OPTIONS_VERSION);
    // ALLOW_CONFLICTS lets checkout write conflict markers instead of failing on the conflicted
    // entries.
    checkout.checkout_strategy = GIT_CHECKOUT_SAFE | GIT_CHECKOUT_ALLOW_CONFLICTS;
    // git names the base of a diff3 conflict by the merge base's short id.
    std::string base_label;
    git_oid base;
    git_reference* raw_head = nullptr;
    // With no HEAD, an unborn HEAD or no merge base, ancestor_label stays unset and libgit2 uses
    // its own label.
    if (git_repository_head(&raw_head, r) == 0) {
      ReferencePtr head(raw_head);
      if (git_reference_target(head.get()) &&
          git_merge_base(&base, r, git_reference_target(head.get()), &target) == 0) {
        base_label = short_id(base);
        // checkout keeps only the pointer, so base_label must live until git_merge returns.
        checkout.ancestor_label = base_label.c_str();
      }
    }
    // Clears any error left by a failed head or merge-base lookup above.
    git_error_clear();
    CheckoutWatch watch(r);
    watch.watch(checkout);
    if (int rc = git_merge(r, heads, 1, &merge_options, &checkout); rc < 0) {
      Error error = Error::wrap("merge " + name, git_error(rc));
      const std::string cause = watch.describe_conflicts();
      return fail_told(
          error, "Cannot merge " + name + ": " + (cause.empty() ? error.cause_message() : cause));
    }
    // Conflicts are read from the locked copy before it is published; the conflict entries are
    // published as they are, for the user to resolve.
    conflicts = conflicted_paths(locked->index());
    if (auto ok = locked->write_and_publish(); !ok) return fail(ok.error());
  }
  if (auto ok = write_merge_message(r, message, conflicts); !ok) return fail(ok.error());
  // MERGE_MODE says 'no-ff' only when a merge commit was forced; otherwise it is empty.
  if (auto ok = write_git_file(r, "MERGE_MODE", *ff == FastForward::Never ? "no-ff" : ""); !ok) {
    return fail(ok.error());
  }
  if (!conflicts.empty()) {
    return "Merge of " + name + " stopped on conflicts in " + name_list(conflicts) +
           ": settle them, mark them resolved, then continue";
  }
  // With no conflicts the merge is committed at once; commit() is given repo_path, not the handle
  // r.
  CommitOptions options;
  options.merge_commit = true;
  auto made = commit(repo_path, message, options);
  if (!made) return fail(made.error());
  return "Merged " + name + " (" + *made + ")";
}

}  // namespace git_client
