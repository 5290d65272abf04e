#pragma once

#include <git2.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "repository/snapshot.hpp"

namespace git_client {

// The labels of every reference (see RefLabelTable).
RefLabelTable collect_ref_labels(git_repository* repo);

// One commit as the history list shows it; absent when it cannot be read.
std::optional<CommitInfo> read_commit_info(git_repository* repo, const git_oid& id,
                                           const RefLabelTable& labels);

// The first HISTORY_WINDOW results of a topological, time-ordered walk from HEAD and every
// branch tip. Lanes are left at 0.
std::vector<CommitInfo> load_history_window(git_repository* repo, const RefLabelTable& labels);

}  // namespace git_client
