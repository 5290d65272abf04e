#pragma once

#include <cstddef>
#include <string>

#include "common/error.hpp"

namespace git_client {

// Single-hunk moves. `hunk` counts from 0 in file order over the file's diff with 3 lines of
// context, the same diff the snapshot shows, so the index the user saw is the hunk applied.

// Stages hunk `hunk` of the working-tree changes of `path`, or with `unstage` takes hunk `hunk`
// of its staged changes back out of the index. An untracked file is staged whole.
Status stage_hunk(const std::string& repo_path, const std::string& path, std::size_t hunk,
                  bool unstage);
// Reverts hunk `hunk` of the working-tree changes of `path` in the working tree.
Status discard_hunk(const std::string& repo_path, const std::string& path, std::size_t hunk);

}  // namespace git_client
