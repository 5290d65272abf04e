#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "diff/hunk_identity.hpp"
#include "diff/line_selection.hpp"
#include "operations/conflict_sides.hpp"
#include "operations/rebase.hpp"

namespace git_client {

// The local operations the window asks of a repository, as values: they are queued, run in
// order on the repository worker, and handled one kind at a time.
namespace change {
// A listed file by the bytes of its names; `old_path` is where a rename came from.
struct StageFile {
  std::string path;
  std::optional<std::string> old_path;
};
struct UnstageFile {
  std::string path;
  std::optional<std::string> old_path;
};
struct StageAll {};
struct UnstageAll {};
struct DiscardFile {
  std::string path;
  std::optional<std::string> old_path;
};
// A hunk as the user saw it: it is applied only while the file's diff still holds it. With
// `lines`, only those changed lines of it move.
// Lines picked in other hunks of the same file move together with them, as one patch.
struct HunkLines {
  HunkIdentity hunk;
  LineSelection lines;
};
struct StageHunk {
  std::string path;
  HunkIdentity hunk;
  bool staged = false;  // the hunk is in the staged diff: take it out of the index
  std::optional<LineSelection> lines;
  std::vector<HunkLines> lines_in_other_hunks = {};
};
struct DiscardHunk {
  std::string path;
  HunkIdentity hunk;
  std::optional<LineSelection> lines;
  std::vector<HunkLines> lines_in_other_hunks = {};
};
struct Commit {
  std::string message;
  bool amend = false;         // replace HEAD's commit, keeping its parents and author
  bool amend_pushed = false;  // the user confirmed amending a commit on the upstream
  bool skip_hooks = false;    // no pre-commit or commit-msg hook, as `git commit --no-verify`
};
struct CreateBranch {
  std::string name;
};
struct CheckoutBranch {
  std::string name;
  bool detach = false;  // HEAD detached at the commit, even for a branch
};
struct DeleteBranch {
  std::string name;
  bool force = false;  // even when its commits are on no other branch
};
// Takes back whatever merge, cherry-pick or revert is stopped.
struct Abort {};
// Concludes it with a commit and goes on with a range; Skip leaves the current commit out.
struct Continue {};
struct Skip {};
struct Merge {
  std::string name;
  bool no_ff = false;
};
// Cherry-picks (`revert` false) or reverts the commits in order.
struct Pick {
  std::vector<std::string> commits;
  bool revert = false;
};
// Rebases the current branch onto `onto`: git's list of picks, or `todo` when given (an
// interactive rebase); `autosquash` moves fixup!/squash! commits in the list it makes.
struct Rebase {
  std::string onto;
  std::optional<std::vector<RebaseStep>> todo;
  bool autosquash = false;
};
// A conflicted file's content from one side: ours (stage 2) or theirs (stage 3).
struct TakeSide {
  std::string path;
  bool theirs = false;
};
// Settles one conflict of a conflicted file in the working tree.
struct TakeConflictHunk {
  std::string path;
  std::size_t block = 0;
  ConflictTake take = ConflictTake::Ours;
  // That many conflicts from `block` on: one hunk of the diff may hold several.
  std::size_t count = 1;
  std::string written = {};  // the result, for ConflictTake::Written
};
struct SaveStash {
  std::string message;
  bool include_untracked = false;
};
struct ApplyStash {
  std::size_t index = 0;
};
struct PopStash {
  std::size_t index = 0;
};
struct DropStash {
  std::size_t index = 0;
};
// A blank message makes a lightweight tag, any other an annotated one.
struct CreateTag {
  std::string name;
  std::string target;  // the commit's id
  std::string message;
};
struct DeleteTag {
  std::string name;
};
// The newest `steps` actions still done are undone, newest first; Redo does the ones undone
// last again, in turn.
struct Undo {
  std::size_t steps = 1;
};
struct Redo {
  std::size_t steps = 1;
};
}  // namespace change

using LocalChange =
    std::variant<change::StageFile, change::UnstageFile, change::StageAll, change::UnstageAll,
                 change::DiscardFile, change::StageHunk, change::DiscardHunk, change::Commit,
                 change::CreateBranch, change::CheckoutBranch, change::DeleteBranch,
                 change::SaveStash, change::ApplyStash, change::Abort, change::PopStash,
                 change::DropStash, change::CreateTag, change::DeleteTag, change::Undo,
                 change::Redo, change::Continue, change::Skip, change::Merge, change::Pick,
                 change::TakeSide, change::Rebase, change::TakeConflictHunk>;

// Work-tree paths an operation touched; absent when it may have changed anything (HEAD,
// branches, stashes), so that whatever refreshes the snapshot must read everything again.
using TouchedPaths = std::optional<std::vector<std::string>>;

}  // namespace git_client
