#pragma once

#include <string>

#include "common/error.hpp"
#include "operations/hooks.hpp"

namespace git_client {

// Records the index as a new commit on top of HEAD (moving the branch HEAD names, or HEAD itself
// when detached), with the configured identity as author and committer. The message is cleaned
// up as `git commit -m` cleans it, under commit.cleanup. Returns the new commit's 7-character short
// id. The index is read and written under index.lock (refused while another process holds it), and
// HEAD moves only after the commit has been read back from disk.
//
// With a merge in progress the commit's parents are HEAD, then each MERGE_HEAD commit; a
// cherry-pick keeps the picked commit's author. Afterwards the merge, cherry-pick or revert state
// is removed as `git commit` removes it. An index with unresolved conflicts is refused before
// anything is written: "resolve the conflicts in {first three names}[ and N more] first".
//
// The repository's hooks run as git runs them: pre-commit against the index being committed,
// prepare-commit-msg ("message") and commit-msg on .git/COMMIT_EDITMSG, whose content after
// them is the message; a failure of one of these stops the commit. post-commit runs after it
// and its failure changes nothing. With commit.gpgSign the commit is signed, or not made.
struct CommitOptions {
  // Replace HEAD's commit: the new one gets its parents (a merge stays a merge) and its author.
  bool amend = false;
  // Amend even a commit that is already on the branch's upstream.
  bool amend_pushed = false;
  // As `git commit --no-verify`: neither pre-commit nor commit-msg runs.
  bool skip_hooks = false;
  // A step of a rebase that is running: amending HEAD (a squash, an edited commit) is allowed
  // while the rebase's state is on disk.
  bool rebase_step = false;
  // What HEAD's reflog says made the commit ("rebase (pick)"); empty for git's "commit".
  std::string reflog_action;
  // The commit of a merge that went through: its hooks are the ones `git merge` runs,
  // pre-merge-commit before it, prepare-commit-msg with "merge", post-merge after it.
  bool merge_commit = false;
};
// `hooks`, when given, receives every hook that ran, whether or not the commit was made.
Result<std::string> commit(const std::string& repo_path, const std::string& message,
                           const CommitOptions& options = {}, HookTranscript* hooks = nullptr);
// Stages every change and commits it, as one step under index.lock: when the commit fails, the
// index is left as it was. Hooks see the staged index as index.lock, as with `git commit -a`.
Result<std::string> stage_all_and_commit(const std::string& repo_path, const std::string& message,
                                         const CommitOptions& options = {},
                                         HookTranscript* hooks = nullptr);

}  // namespace git_client
