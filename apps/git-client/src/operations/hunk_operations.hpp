#pragma once

#include <cstddef>
#include <string>
#include <variant>

#include "common/error.hpp"
#include "diff/hunk_identity.hpp"

namespace git_client {

// Single-hunk moves over the file's diff with 3 lines of context, the same diff the snapshot
// shows. A hunk is chosen either by its position (counted from 0 in file order) or by the
// identity of the hunk the user saw: that hunk is applied wherever it now sits in the file's
// current diff, and when it is no longer there nothing is written.
using HunkChoice = std::variant<std::size_t, HunkIdentity>;

// Stages the chosen hunk of the working-tree changes of `path`, or with `unstage` takes the
// chosen hunk of its staged changes back out of the index. An untracked file chosen by position
// is staged whole.
Status stage_hunk(const std::string& repo_path, const std::string& path, const HunkChoice& hunk,
                  bool unstage);
// Reverts the chosen hunk of the working-tree changes of `path` in the working tree.
Status discard_hunk(const std::string& repo_path, const std::string& path, const HunkChoice& hunk);

// By position; any integer type reads as one.
inline Status stage_hunk(const std::string& repo_path, const std::string& path, std::size_t hunk,
                         bool unstage) {
  return stage_hunk(repo_path, path, HunkChoice(hunk), unstage);
}
inline Status discard_hunk(const std::string& repo_path, const std::string& path,
                           std::size_t hunk) {
  return discard_hunk(repo_path, path, HunkChoice(hunk));
}

}  // namespace git_client
