/*
 * Collects the work-tree paths that a pending action could rewrite into a caller-owned std::set,
 * so repeated paths collapse into one and the result comes out sorted. A revision spec is resolved
 * and peeled to a tree, and pairs of trees are diffed, with a null tree standing for an empty one.
 * Every delta adds both its old and its new path. Commit changes diff the commit against `spec^`,
 * and stash paths diff the stash's work-tree, index and untracked commits against its base. Status
 * paths take both staged and unstaged deltas. libgit2 failures are cleared and swallowed, so a
 * failed lookup yields fewer paths rather than an error.
 */
#include "operations/undo_paths.hpp"

namespace git_client {
namespace {

// Both sides of each delta are recorded, so a rename from a to b adds both a and b. A null diff
// adds nothing.
void add_delta_paths(git_diff* diff, std::set<std::string>& paths) {
  for (size_t i = 0; diff != nullptr && i < git_diff_num_deltas(diff); ++i) {
    const git_diff_delta* delta = git_diff_get_delta(diff, i);
    if (delta->old_file.path) paths.insert(delta->old_file.path);
    if (delta->new_file.path) paths.insert(delta->new_file.path);
  }
}

}  // namespace

TreePtr tree_named(git_repository* repo, const std::string& spec) {
  git_object* raw = nullptr;
  if (git_revparse_single(&raw, repo, spec.c_str()) < 0) {
    // Clearing the error leaves no stale libgit2 error behind, and the caller sees an empty
    // TreePtr rather than a failure.
    git_error_clear();
    return TreePtr();
  }
  ObjectPtr object(raw);
  git_object* peeled = nullptr;
  // Peeling turns a commit or tag into its tree. A spec naming a blob fails here and yields an
  // empty TreePtr.
  if (git_object_peel(&peeled, object.get(), GIT_OBJECT_TREE) < 0) {
    git_error_clear();
    return TreePtr();
  }
  return TreePtr(reinterpret_cast<git_tree*>(peeled));
}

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

void add_commit_changes(git_repository* repo, const std::string& spec,
                        std::set<std::string>& paths) {
  TreePtr tree = tree_named(repo, spec);
  if (!tree) return;
  // For a root commit `spec^` resolves to nothing, so parent is empty and the diff lists every
  // path the commit holds.
  TreePtr parent = tree_named(repo, spec + "^");
  add_tree_difference(repo, parent.get(), tree.get(), paths);
}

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
    // head_to_index is the staged change and index_to_workdir is the unstaged one; either is null
    // when that side has no change.
    for (const git_diff_delta* delta : {entry->head_to_index, entry->index_to_workdir}) {
      if (delta == nullptr) continue;
      if (delta->old_file.path) paths.insert(delta->old_file.path);
      if (delta->new_file.path) paths.insert(delta->new_file.path);
    }
  }
}

void add_stash_paths(git_repository* repo, std::size_t position, std::set<std::string>& paths) {
  const std::string stash = "stash@{" + std::to_string(position) + "}";
  // In a stash commit, ^1 is the commit it was made on, ^2 holds the index, and the stash commit's
  // own tree holds the work tree.
  TreePtr base = tree_named(repo, stash + "^1");
  TreePtr work = tree_named(repo, stash);
  TreePtr index = tree_named(repo, stash + "^2");
  add_tree_difference(repo, base.get(), work.get(), paths);
  if (index) add_tree_difference(repo, base.get(), index.get(), paths);
  // ^3 exists only when the stash saved untracked files; diffing it against a null tree lists
  // every file it holds.
  if (TreePtr untracked = tree_named(repo, stash + "^3")) {
    add_tree_difference(repo, nullptr, untracked.get(), paths);
  }
}

}  // namespace git_client
