/*
 * Rebuilds the GIT_STATUS_* entries that libgit2's status list would give, working from a
 * head-to-index diff and an index-to-workdir diff. Two mapping functions turn a delta's status
 * into the flags for its side. pair_status_entries joins the two delta lists by index path, ORs
 * each pair's flags together, and then orders the entries by the path each file ends up at. A
 * working-tree rename needs the new file hashed to tell whether it was also modified, and one that
 * cannot be hashed makes the whole result empty. The option builders give the settings the two
 * diffs must be made with for the pairing to match the status list.
 */
#include "repository/status_entries.hpp"

#include <algorithm>
#include <cstring>

#include "repository/working_tree_diffs.hpp"

namespace git_client {
namespace {

// A copy counts as a new file. A rename adds MODIFIED only when the blob ids differ, e.g. a move
// with edited content gives RENAMED | MODIFIED.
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

// Untracked, added and copied deltas all read as WT_NEW; unlisted statuses such as unmodified give
// CURRENT, which adds no flag.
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

// A rename in the working tree is also a modification when the new file's content differs
// from the indexed one. The rename pass leaves the new file unhashed; hash it through the
// repository's filters as a regular file. Nothing when it cannot be told that way (a link, a
// submodule, an unreadable file, a conversion the filters refuse).
std::optional<unsigned> working_tree_rename_status(const git_diff_delta& delta,
                                                   git_repository* repo) {
  // Equal ids mean a pure rename, with no hashing needed.
  if (git_oid_equal(&delta.old_file.id, &delta.new_file.id)) return GIT_STATUS_WT_RENAMED;
  // Without the indexed side's id there is nothing to compare against, so the status cannot be
  // told.
  if ((delta.old_file.flags & GIT_DIFF_FLAG_VALID_ID) == 0) return std::nullopt;
  git_oid new_id = delta.new_file.id;
  // Only regular and executable files are hashed; a link or submodule gives nothing.
  if ((delta.new_file.flags & GIT_DIFF_FLAG_VALID_ID) == 0) {
    if (delta.new_file.mode != GIT_FILEMODE_BLOB &&
        delta.new_file.mode != GIT_FILEMODE_BLOB_EXECUTABLE) {
      return std::nullopt;
    }
    // Hashed through the repository's filters by the file's own path (no alternate path given);
    // any failure gives nothing.
    if (git_repository_hashfile(&new_id, repo, delta.new_file.path, GIT_OBJECT_BLOB, nullptr) !=
        0) {
      return std::nullopt;
    }
  }
  return git_oid_equal(&delta.old_file.id, &new_id)
             ? GIT_STATUS_WT_RENAMED
             : GIT_STATUS_WT_RENAMED | GIT_STATUS_WT_MODIFIED;
}

// A null diff gives an empty list, which is what lets either diff in pair_status_entries be null.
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
  // Type changes and every untracked file inside untracked folders are listed, so each appears as
  // its own delta.
  options.flags =
      GIT_DIFF_INCLUDE_TYPECHANGE | GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS;
  options.context_lines = 3;
  limit_diffed_file_size(options);
  return options;
}

git_diff_find_options status_find_options() {
  git_diff_find_options options;
  git_diff_find_options_init(&options, GIT_DIFF_FIND_OPTIONS_VERSION);
  // Lets the rename pass pair a deleted indexed file with an untracked file as a working-tree
  // rename.
  options.flags = GIT_DIFF_FIND_FOR_UNTRACKED;
  return options;
}

std::vector<StatusEntry> status_entries_of(git_status_list* list) {
  std::vector<StatusEntry> out;
  const size_t count = git_status_list_entrycount(list);
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const git_status_entry* entry = git_status_byindex(list, i);
    // Null entries are skipped, so the result can be shorter than the list's count.
    if (entry == nullptr) continue;
    // Only the delta pointers are stored, so the list must outlive the returned entries.
    out.push_back(StatusEntry{static_cast<unsigned>(entry->status), entry->head_to_index,
                              entry->index_to_workdir});
  }
  return out;
}

std::optional<std::vector<StatusEntry>> pair_status_entries(git_diff* head_to_index,
                                                            git_diff* index_to_workdir,
                                                            git_repository* repo) {
  // The staged deltas are used in the diff's own path order; the pairing relies on that order
  // being case-sensitive.
  const auto staged = deltas_of(head_to_index);
  // The working-tree side is walked by index path: a rename sits at its old path.
  auto worktree = deltas_of(index_to_workdir);
  auto index_path = [](const git_diff_delta* d) {
    // A delta without an old path falls back to its new path.
    return d->old_file.path ? d->old_file.path : d->new_file.path;
  };
  std::stable_sort(worktree.begin(), worktree.end(),
                   [&](const git_diff_delta* a, const git_diff_delta* b) {
                     const int cmp = std::strcmp(index_path(a), index_path(b));
                     // Equal paths are ordered by delta status, and the stable sort keeps the diff
                     // order beyond that.
                     return cmp != 0 ? cmp < 0 : a->status < b->status;
                   });
  std::vector<StatusEntry> out;
  out.reserve(staged.size() + worktree.size());
  // A merge join: `i` walks the staged deltas and `j` walks the working-tree deltas, and the side
  // with the smaller path advances.
  size_t i = 0, j = 0;
  while (i < staged.size() || j < worktree.size()) {
    const git_diff_delta* h2i = i < staged.size() ? staged[i] : nullptr;
    const git_diff_delta* i2w = j < worktree.size() ? worktree[j] : nullptr;
    // When one side is exhausted, the other is taken alone. Otherwise the staged new path (the
    // index path) is compared with the working-tree old path, so staging a→b and then editing b
    // pairs into one entry.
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
    if (i2w != nullptr) {
      if (i2w->status == GIT_DELTA_RENAMED) {
        auto renamed = working_tree_rename_status(*i2w, repo);
        // One working-tree rename that cannot be hashed makes the whole pairing give nothing.
        if (!renamed) return std::nullopt;
        status |= *renamed;
      } else {
        status |= working_tree_status(*i2w);
      }
    }
    out.push_back(StatusEntry{status, h2i, i2w});
  }
  // Entries are listed by the path each ends up at.
  std::stable_sort(out.begin(), out.end(), [](const StatusEntry& a, const StatusEntry& b) {
    // Every entry holds at least one delta, so the final path is the working-tree new path when
    // there is one, else the staged new path. For example, a working-tree rename x→a sorts before
    // a staged z.
    const git_diff_delta* da = a.index_to_workdir ? a.index_to_workdir : a.head_to_index;
    const git_diff_delta* db = b.index_to_workdir ? b.index_to_workdir : b.head_to_index;
    return std::strcmp(da->new_file.path, db->new_file.path) < 0;
  });
  return out;
}

}  // namespace git_client
