#pragma once

#include <git2.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "repository/reference_listing.hpp"
#include "repository/shallow_boundary.hpp"
#include "repository/snapshot.hpp"

namespace git_client {

// The commit a tag reference's target labels (an annotated tag peeled, anything else itself),
// full id by full id of the target. Objects never change, so an answer holds for good.
using LabelledCommits = std::unordered_map<std::string, std::string>;

// The labels of every reference (see RefLabelTable).
RefLabelTable collect_ref_labels(git_repository* repo);
// The same from references already listed (HEAD is read here). A tag target found in `known` is
// not read again; every tag target answered for sure is recorded in `seen`.
RefLabelTable ref_labels_of(git_repository* repo, const ReferenceListing& listing,
                            const LabelledCommits* known = nullptr,
                            LabelledCommits* seen = nullptr);

// One commit as the history list shows it; absent when it cannot be read. A commit on a shallow
// clone's `boundary` is shown without parents.
std::optional<CommitInfo> read_commit_info(git_repository* repo, const git_oid& id,
                                           const RefLabelTable& labels,
                                           const ShallowBoundary* boundary = nullptr);

// The first HISTORY_WINDOW results of a topological, time-ordered walk from HEAD and every
// branch tip. Lanes are left at 0.
std::vector<CommitInfo> load_history_window(git_repository* repo, const RefLabelTable& labels);

}  // namespace git_client
