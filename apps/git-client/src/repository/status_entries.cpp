#include "repository/status_entries.hpp"

#include <cstring>

namespace git_client {
namespace {

unsigned index_status(const git_diff_delta& delta) {
  switch (delta.status) {
    case GIT_DELTA_ADDED:
    case GIT_DELTA_COPIED:
      return GIT_STATUS_INDEX_NEW;
    case GIT_DELTA_DELETED:
      return GIT_STATUS_INDEX_DELETED;
    case GIT_DELTA_MODIFIED:
      return GIT_STATUS_INDEX_MODIFIED;
    case GIT_DELTA_RENAMED:
      return git_oid_equal(&delta.old_file.id, &delta.new_file.id)
                 ? GIT_STATUS_INDEX_RENAMED
                 : GIT_STATUS_INDEX_RENAMED | GIT_STATUS_INDEX_MODIFIED;
    case GIT_DELTA_TYPECHANGE:
      return GIT_STATUS_INDEX_TYPECHANGE;
    case GIT_DELTA_CONFLICTED:
      return GIT_STATUS_CONFLICTED;
    default:
      return GIT_STATUS_CURRENT;
  }
}

unsigned working_tree_status(const git_diff_delta& delta) {
  switch (delta.status) {
    case GIT_DELTA_ADDED:
    case GIT_DELTA_COPIED:
    case GIT_DELTA_UNTRACKED:
      return GIT_STATUS_WT_NEW;
    case GIT_DELTA_UNREADABLE:
      return GIT_STATUS_WT_UNREADABLE;
    case GIT_DELTA_DELETED:
      return GIT_STATUS_WT_DELETED;
    case GIT_DELTA_MODIFIED:
      return GIT_STATUS_WT_MODIFIED;
    case GIT_DELTA_IGNORED:
      return GIT_STATUS_IGNORED;
    case GIT_DELTA_TYPECHANGE:
      return GIT_STATUS_WT_TYPECHANGE;
    case GIT_DELTA_CONFLICTED:
      return GIT_STATUS_CONFLICTED;
    default:
      return GIT_STATUS_CURRENT;
  }
}

std::vector<const git_diff_delta*> deltas_of(git_diff* diff) {
  std::vector<const git_diff_delta*> out;
  if (diff == nullptr) return out;
  const size_t count = git_diff_num_deltas(diff);
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.push_back(git_diff_get_delta(diff, i));
  return out;
}

}  // namespace

git_diff_options status_diff_options() {
  git_diff_options options;
  git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION);
  options.flags =
      GIT_DIFF_INCLUDE_TYPECHANGE | GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS;
  options.context_lines = 3;
  return options;
}

git_diff_find_options status_find_options() {
  git_diff_find_options options;
  git_diff_find_options_init(&options, GIT_DIFF_FIND_OPTIONS_VERSION);
  options.flags = GIT_DIFF_FIND_FOR_UNTRACKED;
  return options;
}

std::vector<StatusEntry> status_entries_of(git_status_list* list) {
  std::vector<StatusEntry> out;
  const size_t count = git_status_list_entrycount(list);
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const git_status_entry* entry = git_status_byindex(list, i);
    if (entry == nullptr) continue;
    out.push_back(StatusEntry{static_cast<unsigned>(entry->status), entry->head_to_index,
                              entry->index_to_workdir});
  }
  return out;
}

bool has_working_tree_renames(git_diff* index_to_workdir) {
  for (const git_diff_delta* delta : deltas_of(index_to_workdir)) {
    if (delta->status == GIT_DELTA_RENAMED || delta->status == GIT_DELTA_COPIED) return true;
  }
  return false;
}

std::vector<StatusEntry> pair_status_entries(git_diff* head_to_index, git_diff* index_to_workdir) {
  // Both diffs list their deltas sorted by the path each ends up at: the new path of a staged
  // rename, and on the working-tree side (without renames) the index path itself. Merging them
  // by that path gives the status list's own order.
  const auto staged = deltas_of(head_to_index);
  const auto worktree = deltas_of(index_to_workdir);
  std::vector<StatusEntry> out;
  out.reserve(staged.size() + worktree.size());
  size_t i = 0, j = 0;
  while (i < staged.size() || j < worktree.size()) {
    const git_diff_delta* h2i = i < staged.size() ? staged[i] : nullptr;
    const git_diff_delta* i2w = j < worktree.size() ? worktree[j] : nullptr;
    const int cmp = i2w == nullptr   ? -1
                    : h2i == nullptr ? 1
                                     : std::strcmp(h2i->new_file.path, i2w->old_file.path);
    if (cmp < 0) {
      ++i;
      i2w = nullptr;
    } else if (cmp > 0) {
      ++j;
      h2i = nullptr;
    } else {
      ++i;
      ++j;
    }
    unsigned status = GIT_STATUS_CURRENT;
    if (h2i != nullptr) status |= index_status(*h2i);
    if (i2w != nullptr) status |= working_tree_status(*i2w);
    out.push_back(StatusEntry{status, h2i, i2w});
  }
  return out;
}

}  // namespace git_client
