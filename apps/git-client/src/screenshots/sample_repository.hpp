#pragma once

#include "repository/snapshot.hpp"

namespace git_client {

// The built-in demonstration repository: a hand-made snapshot in which every screen has
// something to show. Needs nothing on disk; cannot fail.
RepoSnapshot sample_snapshot();

}  // namespace git_client
