#pragma once

#include <cstddef>
#include <vector>

#include "repository/snapshot.hpp"

namespace git_client {

// `rows` commits of `lines` lines of history side by side, commits taking turns between them;
// every 9th commit of a line merges the next line's latest, so lanes keep opening and closing.
// Every 37th commit carries a branch label. The last rows name parents below the list.
std::vector<CommitInfo> generated_history(std::size_t rows, std::size_t lines);

// The demonstration repository with a history window 50 lines wide in place of its own, and
// rows carrying more labels than fit, so the list shows its graph capped and "+N" chips.
RepoSnapshot wide_history_snapshot();

}  // namespace git_client
