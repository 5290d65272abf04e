/*
 * Replaces the deleted-and-added halves of each listed rename with one rename diff. For each
 * renamed entry it diffs only the old and new paths on that entry's side, HEAD against the index
 * for staged and the index against the working tree for unstaged, and runs the status list's
 * rename detection over it. When the library pairs exactly those two names as a rename, that
 * delta's model is stored under the new name with the old name recorded, and the old name's model
 * is dropped unless the old name is still listed as a change of its own on that side.
 */
#include "repository/rename_diffs.hpp"

#include <cstring>

#include "common/git_handles.hpp"
#include "repository/status_entries.hpp"
#include "repository/working_tree_diffs.hpp"

namespace git_client {
namespace {

// The two names' diff on one side, with the status list's rename pass over it.
DiffPtr rename_pair_diff(git_repository* repo, git_index* index, const ChangedFile& file,
                         bool staged) {
  const std::string new_path = file.path_bytes();
  const std::string old_path = *file.old_path_bytes();
  // The pathspec takes non-const pointers; both strings are local copies that outlive the diff
  // call.
  char* spec[] = {const_cast<char*>(old_path.c_str()), const_cast<char*>(new_path.c_str())};
  git_diff_options options = status_diff_options();
  options.pathspec = {spec, 2};
  // Paths are matched literally, so a name containing glob characters matches only itself.
  options.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
  git_diff* raw = nullptr;
  if (staged) {
    TreePtr tree;
    if (read_head_tree(repo, tree) != 0 ||
        git_diff_tree_to_index(&raw, repo, tree.get(), index, &options) != 0) {
      git_error_clear();
      return nullptr;
    }
  } else if (git_diff_index_to_workdir(&raw, repo, index, &options) != 0) {
    git_error_clear();
    return nullptr;
  }
  DiffPtr diff(raw);
  // The same find options as the status list, so detection agrees with the listed rename; a
  // failure leaves the two halves as they were.
  const git_diff_find_options find = status_find_options();
  if (git_diff_find_similar(diff.get(), &find) != 0) {
    git_error_clear();
    return nullptr;
  }
  return diff;
}

void attach_rename_diff(git_repository* repo, git_index* index, const ChangedFile& file,
                        bool staged, RepoSnapshot& snapshot) {
  DiffPtr diff = rename_pair_diff(repo, index, file, staged);
  if (!diff) return;
  const std::string new_path = file.path_bytes();
  const std::string old_path = *file.old_path_bytes();
  for (size_t i = 0; i < git_diff_num_deltas(diff.get()); ++i) {
    const git_diff_delta* delta = git_diff_get_delta(diff.get(), i);
    // Only the delta pairing exactly this entry's old and new names is used; any other pairing
    // leaves the two halves in place.
    if (delta->status != GIT_DELTA_RENAMED || new_path != delta->new_file.path ||
        old_path != delta->old_file.path) {
      continue;
    }
    const size_t only[] = {i};
    collect_file_models_of(repo, diff.get(), only, staged, snapshot);
    const auto model = snapshot.diffs.find(DiffKey{file.path, staged});
    // The model was stored under the new path; the old path is set on it so the view can show the
    // rename.
    if (model != snapshot.diffs.end()) model->second.old_path = file.old_path;
    const ChangeArea area = staged ? ChangeArea::Staged : ChangeArea::Unstaged;
    // When the old name is still listed as a change of its own on this side, its diff stays.
    if (snapshot.find_change(area, *file.old_path) == nullptr) {
      snapshot.diffs.erase(DiffKey{*file.old_path, staged});
    }
    // At most one delta is attached per rename entry.
    return;
  }
}

}  // namespace

void attach_rename_diffs(git_repository* repo, git_index* index, RepoSnapshot& snapshot) {
  for (const ChangedFile& file : snapshot.staged) {
    if (file.kind == ChangeKind::Renamed && file.old_path) {
      attach_rename_diff(repo, index, file, true, snapshot);
    }
  }
  for (const ChangedFile& file : snapshot.unstaged) {
    if (file.kind == ChangeKind::Renamed && file.old_path) {
      attach_rename_diff(repo, index, file, false, snapshot);
    }
  }
}

}  // namespace git_client
