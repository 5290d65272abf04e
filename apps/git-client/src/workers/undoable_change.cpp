#include "workers/undoable_change.hpp"

#include <algorithm>
#include <set>

#include "common/repository_open.hpp"

namespace git_client {
namespace {

// The files git keeps while a merge, cherry-pick or revert waits for its commit.
const std::vector<std::string> STOPPED_OPERATION_FILES = {
    "MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "AUTO_MERGE", "CHERRY_PICK_HEAD", "REVERT_HEAD"};

std::vector<std::string> both(const std::string& path, const std::optional<std::string>& old) {
  std::vector<std::string> paths{path};
  if (old && *old != path) paths.push_back(*old);
  return paths;
}

size_t line_count(const LineSelection& lines) {
  size_t count = 0;
  for (const auto& range : lines.ranges) count += range.last - range.first + 1;
  return count;
}

std::string lines_phrase(const std::optional<LineSelection>& lines,
                         const std::vector<change::HunkLines>& others, const std::string& path) {
  if (!lines) return "a hunk in " + path;
  size_t count = line_count(*lines);
  for (const auto& other : others) count += line_count(other.lines);
  return count == 1 ? "1 line in " + path : std::to_string(count) + " lines in " + path;
}

std::string subject_of(const std::string& message) {
  const auto start = message.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return {};
  std::string line = message.substr(start, message.find('\n', start) - start);
  if (line.size() > 60) line = line.substr(0, 57) + "...";
  return line;
}

// The branch HEAD names, as a full reference name; empty when HEAD is detached or unreadable.
std::string head_branch(git_repository* repo) {
  git_reference* raw = nullptr;
  if (git_reference_lookup(&raw, repo, "HEAD") < 0) {
    git_error_clear();
    return {};
  }
  ReferencePtr head(raw);
  if (git_reference_type(head.get()) != GIT_REFERENCE_SYMBOLIC) return {};
  return git_reference_symbolic_target(head.get());
}

void add_delta_paths(git_diff* diff, std::set<std::string>& paths) {
  for (size_t i = 0; diff != nullptr && i < git_diff_num_deltas(diff); ++i) {
    const git_diff_delta* delta = git_diff_get_delta(diff, i);
    if (delta->old_file.path) paths.insert(delta->old_file.path);
    if (delta->new_file.path) paths.insert(delta->new_file.path);
  }
}

TreePtr tree_of(git_repository* repo, const std::string& spec) {
  git_object* raw = nullptr;
  if (git_revparse_single(&raw, repo, spec.c_str()) < 0) {
    git_error_clear();
    return TreePtr();
  }
  ObjectPtr object(raw);
  git_object* peeled = nullptr;
  if (git_object_peel(&peeled, object.get(), GIT_OBJECT_TREE) < 0) {
    git_error_clear();
    return TreePtr();
  }
  return TreePtr(reinterpret_cast<git_tree*>(peeled));
}

// The paths two trees hold differently (either may be missing: an unborn branch).
void add_tree_difference(git_repository* repo, git_tree* a, git_tree* b,
                         std::set<std::string>& paths) {
  git_diff_options options;
  git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
  options.flags = GIT_DIFF_INCLUDE_TYPECHANGE;
  git_diff* raw = nullptr;
  if (git_diff_tree_to_tree(&raw, repo, a, b, &options) < 0) {
    git_error_clear();
    return;
  }
  DiffPtr diff(raw);
  add_delta_paths(diff.get(), paths);
}

// Every path `git status` lists: what a reset of the whole work tree may rewrite.
void add_status_paths(git_repository* repo, bool untracked, std::set<std::string>& paths) {
  git_status_options options;
  git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION);
  options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
  options.flags = GIT_STATUS_OPT_EXCLUDE_SUBMODULES;
  if (untracked) {
    options.flags |= GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS;
  }
  git_status_list* raw = nullptr;
  if (git_status_list_new(&raw, repo, &options) < 0) {
    git_error_clear();
    return;
  }
  StatusListPtr list(raw);
  for (size_t i = 0; i < git_status_list_entrycount(list.get()); ++i) {
    const git_status_entry* entry = git_status_byindex(list.get(), i);
    for (const git_diff_delta* delta : {entry->head_to_index, entry->index_to_workdir}) {
      if (delta == nullptr) continue;
      if (delta->old_file.path) paths.insert(delta->old_file.path);
      if (delta->new_file.path) paths.insert(delta->new_file.path);
    }
  }
}

// What applying stash@{position} may write: the paths its commits change against the commit it
// was made on, and the untracked files it holds.
void add_stash_paths(git_repository* repo, std::size_t position, std::set<std::string>& paths) {
  const std::string stash = "stash@{" + std::to_string(position) + "}";
  TreePtr base = tree_of(repo, stash + "^1");
  TreePtr work = tree_of(repo, stash);
  TreePtr index = tree_of(repo, stash + "^2");
  add_tree_difference(repo, base.get(), work.get(), paths);
  if (index) add_tree_difference(repo, base.get(), index.get(), paths);
  if (TreePtr untracked = tree_of(repo, stash + "^3")) {
    add_tree_difference(repo, nullptr, untracked.get(), paths);
  }
}

std::vector<std::string> listed(const std::set<std::string>& paths) {
  return {paths.begin(), paths.end()};
}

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
    scope.tree_paths = scope.index_paths;
    return UndoableAction{"discard", "discard of " + c.path, scope};
  }
  std::optional<UndoableAction> operator()(const change::StageHunk& c) const {
    UndoScope scope;
    scope.index_paths = {c.path};
    const std::string verb = c.staged ? "unstage" : "stage";
    return UndoableAction{
        verb, verb + " of " + lines_phrase(c.lines, c.lines_in_other_hunks, c.path), scope};
  }
  std::optional<UndoableAction> operator()(const change::DiscardHunk& c) const {
    UndoScope scope;
    scope.tree_paths = {c.path};
    return UndoableAction{
        "discard", "discard of " + lines_phrase(c.lines, c.lines_in_other_hunks, c.path), scope};
  }
  std::optional<UndoableAction> operator()(const change::Commit& c) const {
    UndoScope scope;
    scope.head = true;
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
    scope.config_sections = {"branch." + c.name};
    return UndoableAction{"branch creation", "creation of branch " + c.name, scope};
  }
  std::optional<UndoableAction> operator()(const change::CheckoutBranch& c) const {
    std::set<std::string> paths;
    TreePtr head = tree_of(repo, "HEAD");
    TreePtr target = tree_of(repo, c.name);
    add_tree_difference(repo, head.get(), target.get(), paths);
    UndoScope scope;
    scope.head = true;
    scope.whole_index = true;
    scope.tree_paths = listed(paths);
    // Switching to a remote branch ("origin/topic") starts a local "topic" tracking it.
    std::string local = c.name;
    git_reference* raw = nullptr;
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
  std::optional<UndoableAction> operator()(const change::AbortMerge&) const {
    UndoScope scope = whole_tree(repo, false);
    scope.head = true;
    if (auto branch = head_branch(repo); !branch.empty()) scope.refs = {branch};
    scope.state_files = STOPPED_OPERATION_FILES;
    return UndoableAction{"abort", "abort of the merge", scope};
  }
  std::optional<UndoableAction> operator()(const change::SaveStash& c) const {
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
  if (std::holds_alternative<change::Undo>(change) ||
      std::holds_alternative<change::Redo>(change)) {
    return std::nullopt;
  }
  auto repo = open_repository(repo_path);
  if (!repo) return std::nullopt;
  return std::visit(Describe{repo->get()}, change);
}

}  // namespace git_client
