#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/error.hpp"
#include "diff/hunk_identity.hpp"
#include "diff/line_selection.hpp"

namespace git_client {

// Single-hunk moves over the file's diff with 3 lines of context, the same diff the snapshot
// shows. A hunk is chosen either by its position (counted from 0 in file order) or by the
// identity of the hunk the user saw: that hunk is applied wherever it now sits in the file's
// current diff, and when it is no longer there nothing is written.
using HunkChoice = std::variant<std::size_t, HunkIdentity>;

// With `lines`, only those changed lines of the chosen hunk move (numbered as the file's diff
// shows them, the staged diff when unstaging): the rest of the hunk stays where it is.

// Stages the chosen hunk of the working-tree changes of `path`, or with `unstage` takes the
// chosen hunk of its staged changes back out of the index. An untracked file chosen by position
// is staged whole.
Status stage_hunk(const std::string& repo_path, const std::string& path, const HunkChoice& hunk,
                  bool unstage, const std::optional<LineSelection>& lines = std::nullopt);
// Reverts the chosen hunk of the working-tree changes of `path` in the working tree.
Status discard_hunk(const std::string& repo_path, const std::string& path, const HunkChoice& hunk,
                    const std::optional<LineSelection>& lines = std::nullopt);

// Changed lines picked in one or more hunks of `path`, each hunk chosen as above and its lines
// numbered as the diff shown: all of them move as one patch, or none does.
struct LinePick {
  HunkChoice hunk;
  LineSelection lines;
};
Status stage_lines(const std::string& repo_path, const std::string& path,
                   const std::vector<LinePick>& picks, bool unstage);
Status discard_lines(const std::string& repo_path, const std::string& path,
                     const std::vector<LinePick>& picks);

// By position; any integer type reads as one.
inline Status stage_hunk(const std::string& repo_path, const std::string& path, std::size_t hunk,
                         bool unstage, const std::optional<LineSelection>& lines = std::nullopt) {
  return stage_hunk(repo_path, path, HunkChoice(hunk), unstage, lines);
}
inline Status discard_hunk(const std::string& repo_path, const std::string& path, std::size_t hunk,
                           const std::optional<LineSelection>& lines = std::nullopt) {
  return discard_hunk(repo_path, path, HunkChoice(hunk), lines);
}

}  // namespace git_client
