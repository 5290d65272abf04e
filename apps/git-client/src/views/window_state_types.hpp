#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "repository/snapshot.hpp"

namespace git_client {

enum class Screen { Changes, History, Branches };

// A destructive click arms the confirmation; a second click on the same control performs it.
// Escape, a click elsewhere or the pointer leaving the control's row disarm it.
struct PendingConfirmation {
  enum class Kind {
    None,
    DiscardFile,
    DiscardHunk,
    DeleteBranch,
    DeleteUnmergedBranch,
    AbortMerge,
    DropStash,
    DeleteTag,
    AmendPushed,       // the amend was refused: the commit is on the upstream
    AmendPushedAgain,  // the first confirmation given; the next one amends
    MarkResolved       // the file still holds conflict markers
  };
  Kind kind = Kind::None;
  std::size_t hunk = 0;   // DiscardHunk only
  std::string branch;     // DeleteBranch, DeleteUnmergedBranch
  std::size_t stash = 0;  // DropStash only
  std::string tag = {};   // DeleteTag only
  std::string path = {};  // MarkResolved only

  static PendingConfirmation none() { return {}; }
  static PendingConfirmation discard_file() { return {Kind::DiscardFile, 0, {}, 0, {}}; }
  static PendingConfirmation discard_hunk(std::size_t n) {
    return {Kind::DiscardHunk, n, {}, 0, {}};
  }
  static PendingConfirmation delete_branch(std::string name) {
    return {Kind::DeleteBranch, 0, std::move(name), 0, {}};
  }
  // The second confirmation, for a branch the first attempt found not fully merged.
  static PendingConfirmation delete_unmerged_branch(std::string name) {
    return {Kind::DeleteUnmergedBranch, 0, std::move(name), 0, {}};
  }
  static PendingConfirmation abort_merge() { return {Kind::AbortMerge, 0, {}, 0, {}}; }
  static PendingConfirmation drop_stash(std::size_t position) {
    return {Kind::DropStash, 0, {}, position, {}};
  }
  static PendingConfirmation delete_tag(std::string name) {
    return {Kind::DeleteTag, 0, {}, 0, std::move(name)};
  }
  static PendingConfirmation amend_pushed() { return {Kind::AmendPushed, 0, {}, 0, {}}; }
  static PendingConfirmation amend_pushed_again() { return {Kind::AmendPushedAgain, 0, {}, 0, {}}; }
  static PendingConfirmation mark_resolved(std::string path) {
    return {Kind::MarkResolved, 0, {}, 0, {}, std::move(path)};
  }
  bool operator==(const PendingConfirmation&) const = default;
};

enum class FocusedInput { None, CommitMessage, BranchName, RepositoryPath, HookOutput };

struct SelectedChange {
  ChangeArea area = ChangeArea::Unstaged;
  std::size_t index = 0;
  bool operator==(const SelectedChange&) const = default;
};

enum class RemoteButton { Fetch, Pull, Push };

}  // namespace git_client
