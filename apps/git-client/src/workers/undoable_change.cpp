/*
 * Describes each LocalChange, before it runs, as an UndoableAction. The action holds a short
 * action word, a description for the user, and an UndoScope naming what the change may alter:
 * index paths or the whole index, work-tree paths, HEAD, references, config sections, the stash
 * and git's state files. undoable_action opens the repository and dispatches through std::visit to
 * the Describe visitor. Describe reads the current state (status, trees, sequencer and rebase
 * plans, stashes) to widen the scope wherever a change may touch files beyond the one it names.
 * Undo and Redo get no action.
 */
#include "workers/undoable_change.hpp"

#include <algorithm>
#include <set>

#include "common/repository_open.hpp"
#include "operations/pick_commits.hpp"
#include "operations/rebase.hpp"
#include "operations/undo_paths.hpp"

namespace git_client {
namespace {

// The files git keeps while a merge, cherry-pick or revert waits for its commit.
const std::vector<std::string> STOPPED_OPERATION_FILES = {
    "MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "AUTO_MERGE", "CHERRY_PICK_HEAD", "REVERT_HEAD"};

// A renamed file's old path joins the new one; an old path equal to the new one is not added
// twice.
std::vector<std::string> both(const std::string& path, const std::optional<std::string>& old) {
  std::vector<std::string> paths{path};
  if (old && *old != path) paths.push_back(*old);
  return paths;
}

size_t line_count(const LineSelection& lines) {
  size_t count = 0;
  // Ranges are inclusive: first 3 and last 5 count as 3 lines.
  for (const auto& range : lines.ranges) count += range.last - range.first + 1;
  return count;
}

std::string lines_phrase(const std::optional<LineSelection>& lines,
                         const std::vector<change::HunkLines>& others, const std::string& path) {
  // No line selection means the whole hunk was chosen.
  if (!lines) return "a hunk in " + path;
  size_t count = line_count(*lines);
  // Lines chosen in other hunks add to the count: 2 here and 1 elsewhere give "3 lines in path".
  for (const auto& other : others) count += line_count(other.lines);
  return count == 1 ? "1 line in " + path : std::to_string(count) + " lines in " + path;
}

std::string subject_of(const std::string& message) {
  // The subject is the first line after any leading blanks; when no newline follows, find gives
  // npos and substr takes the rest.
  const auto start = message.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return {};
  std::string line = message.substr(start, message.find('\n', start) - start);
  // A line longer than 60 characters is cut to 57 and given "...", so the subject is 60 characters
  // at most.
  if (line.size() > 60) line = line.substr(0, 57) + "...";
  return line;
}

// The branch HEAD names, as a full reference name; empty when HEAD is detached or unreadable.
std::string head_branch(git_repository* repo) {
  git_reference* raw = nullptr;
  // A failed lookup clears libgit2's error state before returning empty.
  if (git_reference_lookup(&raw, repo, "HEAD") < 0) {
    git_error_clear();
    return {};
  }
  ReferencePtr head(raw);
  // A direct HEAD is detached and names no branch.
  if (git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC) return {};
  return git_reference_symbolic_target(head.get());
}

std::vector<std::string> listed(const std::set<std::string>& paths) {
  return {paths.begin(), paths.end()};
}

// Scope for a change to the whole work tree: every path status lists (untracked ones only when
// asked) plus the whole index.
UndoScope whole_tree(git_repository* repo, bool untracked) {
  std::set<std::string> paths;
  add_status_paths(repo, untracked, paths);
  UndoScope scope;
  scope.whole_index = true;
  scope.tree_paths = listed(paths);
  return scope;
}

// One description per change; `repo` is open on the repository the change runs on.
struct Describe {
  git_repository* repo;
  // Held by reference: a Describe must not outlive the path string it was built with.
  const std::string& repo_path;

  std::optional<UndoableAction> operator()(const change::StageFile& c) const {
    UndoScope scope;
    scope.index_paths = both(c.path, c.old_path);
    return UndoableAction{"stage", "stage of " + c.path, scope};
  }
  std::optional<UndoableAction> operator()(const change::UnstageFile& c) const {
    UndoScope scope;
    scope.index_paths = both(c.path, c.old_path);
    return UndoableAction{"unstage", "unstage of " + c.path, scope};
  }
  std::optional<UndoableAction> operator()(const change::StageAll&) const {
    UndoScope scope;
    scope.whole_index = true;
    return UndoableAction{"stage", "stage of all changes", scope};
  }
  std::optional<UndoableAction> operator()(const change::UnstageAll&) const {
    UndoScope scope;
    scope.whole_index = true;
    return UndoableAction{"unstage", "unstage of all changes", scope};
  }
  std::optional<UndoableAction> operator()(const change::DiscardFile& c) const {
    UndoScope scope;
    scope.index_paths = both(c.path, c.old_path);
    // A discard alters both the index entry and the work-tree file, for both paths of a rename.
    scope.tree_paths = scope.index_paths;
    return UndoableAction{"discard", "discard of " + c.path, scope};
  }
  std::optional<UndoableAction> operator()(const change::StageHunk& c) const {
    UndoScope scope;
    scope.index_paths = {c.path};
    // The hunk's staged flag picks the verb: a staged hunk is being unstaged.
    const std::string verb = c.staged ? "unstage" : "stage";
    return UndoableAction{
        verb, verb + " of " + lines_phrase(c.lines, c.lines_in_other_hunks, c.path), scope};
  }
  std::optional<UndoableAction> operator()(const change::DiscardHunk& c) const {
    UndoScope scope;
    // A hunk discard alters only the work-tree file.
    scope.tree_paths = {c.path};
    return UndoableAction{
        "discard", "discard of " + lines_phrase(c.lines, c.lines_in_other_hunks, c.path), scope};
  }
  std::optional<UndoableAction> operator()(const change::Commit& c) const {
    UndoScope scope;
    scope.head = true;
    // A commit moves HEAD's branch when HEAD is attached; when detached, only HEAD is in scope.
    if (auto branch = head_branch(repo); !branch.empty()) scope.refs = {branch};
    // A commit that concludes a merge, cherry-pick or revert takes their files away.
    scope.state_files = STOPPED_OPERATION_FILES;
    const std::string subject = "\u201c" + subject_of(c.message) + "\u201d";
    if (c.amend) return UndoableAction{"amend", "amend as " + subject, scope};
    return UndoableAction{"commit", "commit " + subject, scope};
  }
  std::optional<UndoableAction> operator()(const change::CreateBranch& c) const {
    // The new branch is checked out, as `git switch -c` does.
    UndoScope scope;
    scope.head = true;
    scope.refs = {"refs/heads/" + c.name};
    // The branch's config section is in scope along with its reference and HEAD.
    scope.config_sections = {"branch." + c.name};
    return UndoableAction{"branch creation", "creation of branch " + c.name, scope};
  }
  std::optional<UndoableAction> operator()(const change::CheckoutBranch& c) const {
    std::set<std::string> paths;
    TreePtr head = tree_named(repo, "HEAD");
    TreePtr target = tree_named(repo, c.name);
    // The work-tree paths are the files whose content differs between HEAD's tree and the
    // target's.
    add_tree_difference(repo, head.get(), target.get(), paths);
    UndoScope scope;
    scope.head = true;
    scope.whole_index = true;
    scope.tree_paths = listed(paths);
    // Switching to a remote branch ("origin/topic") starts a local "topic" tracking it.
    std::string local = c.name;
    git_reference* raw = nullptr;
    // When refs/remotes/<name> exists, the local branch is the name after the first '/':
    // "origin/topic" gives "topic". Otherwise the failed lookup's error is cleared and the name
    // stays as given.
    if (git_reference_lookup(&raw, repo, ("refs/remotes/" + c.name).c_str()) == 0) {
      ReferencePtr remote(raw);
      local = c.name.substr(c.name.find('/') + 1);
    } else {
      git_error_clear();
    }
    scope.refs = {"refs/heads/" + local};
    scope.config_sections = {"branch." + local};
    return UndoableAction{"switch", "switch to " + c.name, scope};
  }
  std::optional<UndoableAction> operator()(const change::DeleteBranch& c) const {
    UndoScope scope;
    scope.refs = {"refs/heads/" + c.name};
    scope.config_sections = {"branch." + c.name};
    return UndoableAction{"branch deletion", "deletion of branch " + c.name, scope};
  }
  std::optional<UndoableAction> operator()(const change::Abort&) const {
    // The abort may return to any of these places, so their tree differences from HEAD join the
    // scope; names that do not resolve to a tree are skipped in whole_operation.
    return whole_operation("abort", "abort",
                           {"ORIG_HEAD", "sequencer/head", "rebase-merge/orig-head"});
  }
  std::optional<UndoableAction> operator()(const change::Continue&) const {
    return whole_operation("continue", "continue", {});
  }
  std::optional<UndoableAction> operator()(const change::Skip&) const {
    return whole_operation("skip", "skip of the stopped commit", {});
  }
  std::optional<UndoableAction> operator()(const change::Merge& c) const {
    return whole_operation("merge", "merge of " + c.name, {c.name});
  }
  std::optional<UndoableAction> operator()(const change::Pick& c) const {
    const std::string what = c.revert ? "revert" : "cherry-pick";
    // A single commit is named by its id; several are counted, as in "cherry-pick of 3 commits".
    const std::string count = c.commits.size() == 1
                                  ? "of " + c.commits.front()
                                  : "of " + std::to_string(c.commits.size()) + " commits";
    UndoableAction action = whole_operation(what, what + " " + count, {});
    // The set merges whole_operation's paths with each picked commit's changes, dropping
    // duplicates.
    std::set<std::string> paths(action.scope.tree_paths.begin(), action.scope.tree_paths.end());
    for (const auto& id : c.commits) add_commit_changes(repo, id, paths);
    action.scope.tree_paths = listed(paths);
    return action;
  }
  std::optional<UndoableAction> operator()(const change::Rebase& c) const {
    UndoableAction action = whole_operation("rebase", "rebase onto " + c.onto, {c.onto});
    std::set<std::string> paths(action.scope.tree_paths.begin(), action.scope.tree_paths.end());
    std::vector<std::string> commits;
    if (c.todo) {
      for (const auto& step : *c.todo) commits.push_back(step.commit);
    } else if (auto planned = rebase_todo(repo_path, c.onto, false)) {
      for (const auto& step : *planned) commits.push_back(step.commit);
    }
    for (const auto& id : commits) add_commit_changes(repo, id, paths);
    action.scope.tree_paths = listed(paths);
    return action;
  }
  std::optional<UndoableAction> operator()(const change::TakeConflictHunk& c) const {
    UndoScope scope;
    scope.tree_paths = {c.path};
    // TAKEN is indexed by c.take's numeric value, so its order follows that enumeration's. Blocks
    // are shown from 1: block 0 is "conflict 1".
    static constexpr const char* TAKEN[] = {"ours", "theirs", "ours then theirs",
                                            "theirs then ours", "a written result"};
    return UndoableAction{"choice of a side",
                          "choice of " + std::string(TAKEN[static_cast<int>(c.take)]) +
                              " for conflict " + std::to_string(c.block + 1) + " in " + c.path,
                          scope};
  }
  std::optional<UndoableAction> operator()(const change::TakeSide& c) const {
    UndoScope scope;
    scope.tree_paths = {c.path};
    return UndoableAction{
        "choice of a side",
        "choice of " + std::string(c.theirs ? "theirs" : "ours") + " for " + c.path, scope};
  }

  // An action that may move HEAD's branch and rewrite the index and any file: the scope holds
  // what `git status` lists, the files that differ between HEAD and each commit of `towards`,
  // and for a stopped range what each commit it still has to pick changes.
  UndoableAction whole_operation(const std::string& action, const std::string& description,
                                 const std::vector<std::string>& towards) const {
    std::set<std::string> paths;
    // Status paths, tracked changes only, are the base; every later step only adds to the same
    // set.
    add_status_paths(repo, false, paths);
    TreePtr head = tree_named(repo, "HEAD");
    for (const auto& spec : towards) {
      TreePtr other = tree_named(repo, spec);
      if (other) add_tree_difference(repo, head.get(), other.get(), paths);
    }
    // A stopped cherry-pick or revert range adds the changes of each commit its sequencer still
    // lists.
    if (auto steps = operations_detail::read_sequencer(repo)) {
      for (const auto& step : *steps) add_commit_changes(repo, step.id, paths);
    }
    for (const auto& id : operations_detail::rebase_commits_left(repo)) {
      add_commit_changes(repo, id, paths);
    }
    UndoScope scope;
    scope.head = true;
    if (auto branch = head_branch(repo); !branch.empty()) scope.refs = {branch};
    // A stopped rebase has HEAD detached; the branch it rebases moves when it finishes.
    if (auto rebased = operations_detail::rebased_branch(repo);
        !rebased.empty() &&
        std::find(scope.refs.begin(), scope.refs.end(), rebased) == scope.refs.end()) {
      scope.refs.push_back(rebased);
    }
    scope.whole_index = true;
    scope.tree_paths = listed(paths);
    scope.state_files = STOPPED_OPERATION_FILES;
    for (const char* file : {"sequencer/todo", "sequencer/head", "sequencer/abort-safety"}) {
      scope.state_files.push_back(file);
    }
    // State files of a merge, cherry-pick, revert and rebase are all in scope, whichever operation
    // is stopped.
    scope.state_files.push_back("ORIG_HEAD");
    for (const auto& file : operations_detail::rebase_state_files()) {
      scope.state_files.push_back(file);
    }
    return UndoableAction{action, description, scope};
  }
  std::optional<UndoableAction> operator()(const change::SaveStash& c) const {
    // Saving a stash clears the work tree and index and adds a stash entry, so the stash is in
    // scope too.
    UndoScope scope = whole_tree(repo, c.include_untracked);
    scope.stash = true;
    return UndoableAction{"stash", "stash of the working changes", scope};
  }
  std::optional<UndoableAction> operator()(const change::ApplyStash& c) const {
    return applied_stash(c.index, false);
  }
  std::optional<UndoableAction> operator()(const change::PopStash& c) const {
    return applied_stash(c.index, true);
  }
  std::optional<UndoableAction> operator()(const change::DropStash& c) const {
    UndoScope scope;
    scope.stash = true;
    // Dropping a stash entry alters only the stash.
    return UndoableAction{"drop", "drop of stash@{" + std::to_string(c.index) + "}", scope};
  }
  std::optional<UndoableAction> operator()(const change::CreateTag& c) const {
    UndoScope scope;
    scope.refs = {"refs/tags/" + c.name};
    return UndoableAction{"tag creation", "creation of tag " + c.name, scope};
  }
  std::optional<UndoableAction> operator()(const change::DeleteTag& c) const {
    UndoScope scope;
    scope.refs = {"refs/tags/" + c.name};
    return UndoableAction{"tag deletion", "deletion of tag " + c.name, scope};
  }
  std::optional<UndoableAction> operator()(const change::Undo&) const { return std::nullopt; }
  std::optional<UndoableAction> operator()(const change::Redo&) const { return std::nullopt; }

  // Applying touches the current changes plus the files the stash holds. Only a pop also removes
  // the entry, so only a pop puts the stash in scope.
  std::optional<UndoableAction> applied_stash(std::size_t index, bool pop) const {
    std::set<std::string> paths;
    add_status_paths(repo, false, paths);
    add_stash_paths(repo, index, paths);
    UndoScope scope;
    scope.whole_index = true;
    scope.tree_paths = listed(paths);
    scope.stash = pop;
    const std::string name = "stash@{" + std::to_string(index) + "}";
    return pop ? UndoableAction{"pop", "pop of " + name, scope}
               : UndoableAction{"apply", "apply of " + name, scope};
  }
};

}  // namespace

std::optional<UndoableAction> undoable_action(const std::string& repo_path,
                                              const LocalChange& change) {
  // Undo and Redo are turned away before the repository is opened.
  if (std::holds_alternative<change::Undo>(change) ||
      std::holds_alternative<change::Redo>(change)) {
    return std::nullopt;
  }
  auto repo = open_repository(repo_path);
  // A repository that cannot be opened yields no action.
  if (!repo) return std::nullopt;
  return std::visit(Describe{repo->get(), repo_path}, change);
}

}  // namespace git_client
