/*
 * Pulls the current branch: it fetches, then brings the branch up to its upstream by fast-forward,
 * merge or rebase, each wrapped in an undo recording. pull_branch opens the repository after
 * fetch_remote returns, resolves HEAD, the local branch and the upstream's commit, and lets
 * git_merge_analysis decide between up to date, fast-forward and diverged. The diverged case is
 * settled by configured_pull. Each recorded_* helper gathers the paths its step may touch into an
 * UndoScope, begins the recording before the operation and finishes it afterwards, whatever the
 * operation returns. remember_pull_choice writes the pull.rebase value that configured_pull reads
 * later.
 */
#include "transport/pull.hpp"

#include "common/git_handles.hpp"
#include "common/repository_open.hpp"
#include "operations/config_values.hpp"
#include "operations/merge_branch.hpp"
#include "operations/rebase.hpp"
#include "operations/undo.hpp"
#include "operations/undo_paths.hpp"
#include "transport/fetch.hpp"

namespace git_client {
namespace {

// The fast-forward as the undo log records it: the branch, the index and the files between the
// two commits. Should the log fail, the pull goes ahead; only its undo is lost.
Status recorded_fast_forward(const std::string& path, git_repository* repo,
                             const std::string& branch, const git_oid& target) {
  // The scope's files are the difference between HEAD's tree and the target commit's tree: exactly
  // the files the fast-forward may rewrite.
  std::set<std::string> paths;
  TreePtr head = tree_named(repo, "HEAD");
  TreePtr theirs = tree_named(repo, oid_hex(target));
  add_tree_difference(repo, head.get(), theirs.get(), paths);
  UndoScope scope;
  scope.refs = {"refs/heads/" + branch};
  scope.whole_index = true;
  scope.tree_paths.assign(paths.begin(), paths.end());
  // The recording begins before the branch moves. If begin fails, recording is empty: the
  // fast-forward still runs and finish is skipped. The result of finish is discarded.
  auto recording = UndoRecording::begin(path, {"pull", "pull into " + branch, scope});
  Status pulled = operations_detail::fast_forward_branch(repo, "refs/heads/" + branch, target,
                                                         "pull: fast-forward", "pull");
  if (recording) (void)recording->finish();
  return pulled;
}

// Unset means nothing in the configuration decides, and pull_branch refuses the diverged pull.
enum class PullChoice { Merge, Rebase, Unset };

// What the configuration says a pull of `branch` does when both sides have new commits:
// branch.<name>.rebase before pull.rebase, and a set pull.ff means merging, as git reads them.
Result<PullChoice> configured_pull(git_repository* repo, const std::string& branch,
                                   FastForward& fast_forward) {
  using operations_detail::config_text;
  // pull.ff only adjusts the fast_forward out-parameter: "only" sets Only, and a value that parses
  // as false sets Never. A true or unparseable value leaves it unchanged, and the parse error is
  // cleared.
  auto ff_setting = config_text(repo, "pull.ff");
  if (!ff_setting) return fail(ff_setting.error());
  const std::optional<std::string> ff = *ff_setting;
  if (ff == "only") {
    fast_forward = FastForward::Only;
  } else if (ff) {
    int on = 1;
    if (git_config_parse_bool(&on, ff->c_str()) == 0 && !on) fast_forward = FastForward::Never;
    git_error_clear();
  }
  // The branch's own setting wins. pull.rebase is read only when branch.<name>.rebase is absent.
  auto branch_rebase = config_text(repo, ("branch." + branch + ".rebase").c_str());
  if (!branch_rebase) return fail(branch_rebase.error());
  std::optional<std::string> rebase = *branch_rebase;
  if (!rebase) {
    auto pull_rebase = config_text(repo, "pull.rebase");
    if (!pull_rebase) return fail(pull_rebase.error());
    rebase = *pull_rebase;
  }
  if (rebase) {
    int on = 0;
    // A boolean value decides directly. Any value that does not parse as a boolean falls through
    // to Rebase.
    if (git_config_parse_bool(&on, rebase->c_str()) == 0) {
      return on ? PullChoice::Rebase : PullChoice::Merge;
    }
    git_error_clear();
    return PullChoice::Rebase;  // "merges", "interactive"
  }
  // With no rebase setting, a set pull.ff alone chooses merging. For example, pull.ff=false gives
  // Merge with FastForward::Never.
  return ff ? PullChoice::Merge : PullChoice::Unset;
}

// "branch 'main' of URL", as git's pull names what it merges.
std::string pulled_from(git_repository* repo, git_reference* branch) {
  std::string what = "branch";
  const std::string name = git_reference_name(branch);
  GitBuf merge;
  GitBuf remote;
  // Both the upstream's merge ref and its remote must be found to name the URL.
  if (git_branch_upstream_merge(merge.get(), repo, name.c_str()) == 0 &&
      git_branch_upstream_remote(remote.get(), repo, name.c_str()) == 0) {
    std::string merged = merge.str();
    // "refs/heads/" is 11 characters long, so "refs/heads/main" becomes "main".
    if (merged.starts_with("refs/heads/")) merged = merged.substr(11);
    git_remote* raw = nullptr;
    if (git_remote_lookup(&raw, repo, remote.str().c_str()) == 0) {
      RemotePtr found(raw);
      const char* url = git_remote_url(found.get());
      // If the remote has no URL, its name is used instead.
      return what + " '" + merged + "' of " + (url ? url : remote.str());
    }
  }
  // This clears the error left by whichever lookup failed. The fallback names only the local
  // branch, e.g. "branch 'main'".
  git_error_clear();
  return what + " '" + git_reference_shorthand(branch) + "'";
}

// The merge of a diverged pull as the undo log records it, like the fast-forward.
Result<std::string> recorded_merge(const std::string& path, git_repository* repo,
                                   const std::string& branch, const std::string& upstream,
                                   FastForward fast_forward, const std::string& described_as) {
  std::set<std::string> paths;
  add_status_paths(repo, false, paths);
  TreePtr head = tree_named(repo, "HEAD");
  TreePtr theirs = tree_named(repo, upstream);
  add_tree_difference(repo, head.get(), theirs.get(), paths);
  UndoScope scope;
  // Unlike the fast-forward's scope, this one also covers HEAD itself and the merge state files.
  scope.head = true;
  scope.refs = {"refs/heads/" + branch};
  scope.whole_index = true;
  scope.tree_paths.assign(paths.begin(), paths.end());
  scope.state_files = {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE"};
  auto recording = UndoRecording::begin(path, {"pull", "pull into " + branch, scope});
  auto merged = merge_branch(path, upstream, fast_forward, described_as);
  if (recording) (void)recording->finish();
  return merged;
}

// The rebase of a diverged pull (pull.rebase, branch.<name>.rebase), recorded as a whole.
Result<std::string> recorded_rebase(const std::string& path, git_repository* repo,
                                    const std::string& branch, const std::string& upstream) {
  std::set<std::string> paths;
  add_status_paths(repo, false, paths);
  TreePtr head = tree_named(repo, "HEAD");
  TreePtr theirs = tree_named(repo, upstream);
  add_tree_difference(repo, head.get(), theirs.get(), paths);
  auto todo = rebase_todo(path, upstream, false);
  if (todo) {
    for (const auto& step : *todo) add_commit_changes(repo, step.commit, paths);
  }
  UndoScope scope;
  scope.head = true;
  scope.refs = {"refs/heads/" + branch};
  scope.whole_index = true;
  scope.tree_paths.assign(paths.begin(), paths.end());
  scope.state_files = operations_detail::rebase_state_files();
  // ORIG_HEAD is recorded alongside the rebase state files.
  scope.state_files.push_back("ORIG_HEAD");
  auto recording = UndoRecording::begin(path, {"pull", "pull into " + branch, scope});
  auto rebased = rebase_branch(path, upstream);
  if (recording) (void)recording->finish();
  return rebased;
}

}  // namespace

Result<std::string> pull_branch(const std::string& path,
                                const std::optional<std::string>& requested_remote) {
  // A failed fetch stops the pull before the repository is opened.
  if (auto fetched = fetch_remote(path, requested_remote); !fetched) return fail(fetched.error());

  auto repo = open_repository(path);
  if (!repo) return fail(repo.error());

  git_reference* raw_head = nullptr;
  if (int rc = git_repository_head(&raw_head, repo->get()); rc < 0) {
    Error error = Error::wrap("no HEAD to pull into", git_error(rc));
    // An unborn branch gets its own message for the user. Every other HEAD failure returns the
    // wrapped libgit2 error.
    if (rc == GIT_EUNBORNBRANCH) {
      return fail_told(error, "Cannot pull: this branch has no commits yet");
    }
    return fail(std::move(error));
  }
  ReferencePtr head(raw_head);
  // A detached HEAD is refused before any upstream lookup.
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
  // A reference without a direct target, such as a symbolic one, cannot give a commit to pull.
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
  // Up to date is tested before fast-forward, so the branch is never moved needlessly.
  if (analysis & GIT_MERGE_ANALYSIS_UP_TO_DATE) return std::string("Already up to date");
  if (analysis & GIT_MERGE_ANALYSIS_FASTFORWARD) {
    size_t ahead = 0;
    size_t behind = 0;
    // Ahead/behind only feeds the message. If it fails, the error is cleared and the message
    // reports 0 commits; behind 1 gives "Pulled 1 commit into main".
    if (git_graph_ahead_behind(&ahead, &behind, repo->get(), git_reference_target(head.get()),
                               &target) < 0) {
      git_error_clear();
    }
    if (auto moved = recorded_fast_forward(path, repo->get(), name, target); !moved) {
      return fail(moved.error());
    }
    return "Pulled " + std::to_string(behind) + (behind == 1 ? " commit" : " commits") + " into " +
           name;
  }
  // This starts as AsConfigured, and configured_pull may change it from pull.ff.
  FastForward fast_forward = FastForward::AsConfigured;
  auto choice = configured_pull(repo->get(), name, fast_forward);
  if (!choice) return fail(choice.error());
  const Error diverged("non-fast-forward: " + name + " has diverged from its upstream");
  switch (*choice) {
    case PullChoice::Merge:
      // With pull.ff=only a diverged branch is refused before anything is merged.
      if (fast_forward == FastForward::Only) {
        return fail_told(diverged, "Cannot pull: " + name +
                                       " and its upstream have both new commits, and pull.ff "
                                       "allows only a fast-forward");
      }
      // The upstream is passed by shorthand (e.g. "origin/main"), and the merge is described with
      // pulled_from's "branch 'main' of URL".
      return recorded_merge(path, repo->get(), name, git_reference_shorthand(upstream.get()),
                            fast_forward, pulled_from(repo->get(), branch.get()));
    case PullChoice::Rebase:
      return recorded_rebase(path, repo->get(), name, git_reference_shorthand(upstream.get()));
    // Unset breaks out to the refusal below, which points the user at remember_pull_choice's
    // setting.
    case PullChoice::Unset:
      break;
  }
  return fail_told(diverged, "Cannot pull: " + name +
                                 " and its upstream have both new commits; choose \"merging from "
                                 "now on\" or \"rebasing from now on\" for the remote's pull in "
                                 "the palette (remembered as pull.rebase), or merge them from "
                                 "Branches & Remotes");
}

Status remember_pull_choice(const std::string& path, bool rebase) {
  auto repo = open_repository(path);
  if (!repo) return fail(repo.error());
  git_config* raw = nullptr;
  if (int rc = git_repository_config(&raw, repo->get()); rc < 0) return fail_git("settings", rc);
  ConfigPtr config(raw);
  git_config* raw_local = nullptr;
  // The value is written only at the repository's local level, so other repositories' settings are
  // left alone. rebase=true stores pull.rebase = true.
  if (int rc = git_config_open_level(&raw_local, config.get(), GIT_CONFIG_LEVEL_LOCAL); rc < 0) {
    return fail_git("the repository's settings", rc);
  }
  ConfigPtr local(raw_local);
  if (int rc = git_config_set_bool(local.get(), "pull.rebase", rebase ? 1 : 0); rc < 0) {
    return fail_git("remember pull.rebase", rc);
  }
  return {};
}

}  // namespace git_client
