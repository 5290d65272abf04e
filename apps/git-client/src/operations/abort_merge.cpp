/*
 * Undoes a stopped merge. abort_merge requires merge heads and a HEAD still equal to ORIG_HEAD,
 * then hands HEAD's commit to reset_to_commit. Under the index lock, that function diffs the
 * target tree against the index to find every path the operation touched and adds the conflicted
 * paths. It refuses when any non-conflicted one has unstaged edits. Otherwise it force-checks-out
 * only those paths, writes the index and removes the operation state. diff_with_paths serves both
 * diffs: tree-to-index when given a tree, index-to-workdir when not.
 */
#include "operations/abort_merge.hpp"

#include <algorithm>
#include <vector>

#include "common/repository_open.hpp"
#include "operations/locked_index.hpp"
#include "operations/operation_state.hpp"
#include "operations/operation_support.hpp"

namespace git_client {

using namespace operations_detail;

namespace {

constexpr const char* CONTEXT = "cannot abort the merge";

// `rc` receives libgit2's code, and the returned DiffPtr may hold null when it is negative. With
// pathspec matching disabled, `paths` are exact file names, not patterns.
DiffPtr diff_with_paths(git_repository* repo, git_tree* tree, git_index* index,
                        std::vector<char*>* paths, int* rc) {
  git_diff_options options;
  git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
  options.flags = GIT_DIFF_INCLUDE_TYPECHANGE;
  if (paths != nullptr) {
    options.pathspec = {paths->data(), paths->size()};
    options.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
  }
  git_diff* raw = nullptr;
  *rc = tree != nullptr ? git_diff_tree_to_index(&raw, repo, tree, index, &options)
                        : git_diff_index_to_workdir(&raw, repo, index, &options);
  return DiffPtr(raw);
}

}  // namespace

Status operations_detail::reset_to_commit(git_repository* r, git_commit* target,
                                          const std::string& context) {
  // Under index.lock from the first read to the last write: a concurrent git command either
  // waits for the abort or is refused, never half overwritten.
  auto locked = LockedIndex::acquire(r);
  if (!locked) return fail(Error::wrap(context, locked.error()));
  git_index* index = locked->index();
  git_tree* tree_raw = nullptr;
  if (int rc = git_commit_tree(&tree_raw, target); rc < 0) return fail_git(context, rc);
  TreePtr tree(tree_raw);

  // What the stopped operation changed: every index entry that differs from the target,
  // conflicts included.
  int rc = 0;
  DiffPtr merged = diff_with_paths(r, tree.get(), index, nullptr, &rc);
  if (rc < 0) return fail_git(context, rc);
  std::vector<std::string> paths;
  for (size_t i = 0; i < git_diff_num_deltas(merged.get()); ++i) {
    const git_diff_delta* delta = git_diff_get_delta(merged.get(), i);
    // Both sides of a delta are kept, so a rename resets its old and its new name. find() keeps
    // each path once.
    for (const char* path : {delta->old_file.path, delta->new_file.path}) {
      if (path != nullptr && std::find(paths.begin(), paths.end(), path) == paths.end()) {
        paths.emplace_back(path);
      }
    }
  }
  // Conflicts are added even when the tree-to-index diff did not list them.
  const std::vector<std::string> conflicted = conflicted_paths(index);
  for (const auto& path : conflicted) {
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  }
  // Nothing differs from the target: only the state files are removed, with no checkout or index
  // write.
  if (paths.empty()) return remove_operation_state(r);

  // `specs` points into the strings of `paths`, so `paths` must not change from here on or the
  // pointers dangle.
  std::vector<char*> specs;
  for (auto& path : paths) specs.push_back(path.data());

  // A file the merge staged cleanly and that was edited since would lose that edit: refuse.
  // A conflicted file holds the merge's own attempt and is reset, as git does.
  DiffPtr local = diff_with_paths(r, nullptr, index, &specs, &rc);
  if (rc < 0) return fail_git(context, rc);
  std::vector<std::string> edited;
  for (size_t i = 0; i < git_diff_num_deltas(local.get()); ++i) {
    const git_diff_delta* delta = git_diff_get_delta(local.get(), i);
    // Untracked files are outside the reset. Conflicted entries are reset anyway, so neither
    // counts as an edit to protect.
    if (delta->status == GIT_DELTA_CONFLICTED || delta->status == GIT_DELTA_UNTRACKED) continue;
    const std::string path = delta->old_file.path;
    if (std::find(conflicted.begin(), conflicted.end(), path) != conflicted.end()) continue;
    edited.push_back(path);
  }
  if (!edited.empty()) {
    return fail(std::string(context) + ": local changes to " + name_list(edited) +
                " would be lost");
  }

  git_checkout_options options;
  git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
  // FORCE overwrites the listed files. The refusal above is what keeps unstaged edits from being
  // lost.
  options.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH;
  options.paths = {specs.data(), specs.size()};
  CheckoutWatch checkout_watch(r);
  checkout_watch.watch(options);
  if (rc = git_checkout_tree(r, reinterpret_cast<git_object*>(tree.get()), &options); rc < 0) {
    return fail_git(context, rc);
  }
  // The index is written before the state is removed. A failed write returns early and leaves the
  // merge state in place.
  if (auto ok = locked->write_and_publish(); !ok) return fail(Error::wrap(context, ok.error()));
  return remove_operation_state(r);
}

Status abort_merge(const std::string& repo_path) {
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  git_repository* r = repo->get();

  auto merge_heads = merge_head_ids(r);
  if (!merge_heads) return fail(merge_heads.error());
  if (merge_heads->empty()) return fail("no merge in progress");

  git_object* orig_raw = nullptr;
  // ^{commit} peels ORIG_HEAD to a commit. When it is missing, nothing says what to reset to.
  if (int rc = git_revparse_single(&orig_raw, r, "ORIG_HEAD^{commit}"); rc < 0) {
    return fail_git(std::string(CONTEXT) + ": ORIG_HEAD is missing", rc);
  }
  ObjectPtr orig(orig_raw);
  auto read_head = read_head_commit(r);
  if (!read_head) return fail(Error::wrap(CONTEXT, read_head.error()));
  CommitPtr head = std::move(*read_head);
  // An unborn HEAD or one moved since the merge is refused. After this check HEAD equals
  // ORIG_HEAD, so HEAD's commit is the reset target.
  if (!head || !git_oid_equal(git_commit_id(head.get()), git_object_id(orig.get()))) {
    return fail(std::string(CONTEXT) + ": HEAD has moved since the merge began");
  }
  return reset_to_commit(r, head.get(), CONTEXT);
}

}  // namespace git_client
