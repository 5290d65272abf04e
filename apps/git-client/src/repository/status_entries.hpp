#pragma once

#include <git2.h>

#include <optional>
#include <vector>

namespace git_client {

// One file's status: the GIT_STATUS_* flags and the deltas they came from (either may be null).
struct StatusEntry {
  unsigned status = 0;
  const git_diff_delta* head_to_index = nullptr;
  const git_diff_delta* index_to_workdir = nullptr;
};

// The options the library's status list uses for its two diffs (type changes shown, untracked
// files listed one by one), and for its rename pass over each.
git_diff_options status_diff_options();
git_diff_find_options status_find_options();

// The entries of a status list, in its order.
std::vector<StatusEntry> status_entries_of(git_status_list* list);

// The entries the library's status list gives for these two diffs (made with
// status_diff_options and passed through git_diff_find_similar with status_find_options),
// paired by index path and ordered by path, for case-sensitive diffs; either diff may be null.
// `repo` is the working tree's repository, for hashing the new side of a working-tree rename;
// nothing when such a file cannot be hashed the way the status list would.
std::optional<std::vector<StatusEntry>> pair_status_entries(git_diff* head_to_index,
                                                            git_diff* index_to_workdir,
                                                            git_repository* repo);

}  // namespace git_client
