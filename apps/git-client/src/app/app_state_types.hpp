#pragma once

#include <cstddef>
#include <optional>

#include "repository/snapshot.hpp"

namespace git_client {

enum class Screen { Changes, History, Branches };

// A destructive click arms the confirmation; a second click on the same control performs it.
struct PendingConfirmation {
  enum class Kind { None, DiscardFile, DiscardHunk };
  Kind kind = Kind::None;
  std::size_t hunk = 0;  // DiscardHunk only

  static PendingConfirmation none() { return {}; }
  static PendingConfirmation discard_file() { return {Kind::DiscardFile, 0}; }
  static PendingConfirmation discard_hunk(std::size_t n) { return {Kind::DiscardHunk, n}; }
  bool operator==(const PendingConfirmation&) const = default;
};

enum class FocusedInput { None, CommitMessage, BranchName, RepositoryPath };

struct SelectedChange {
  ChangeArea area = ChangeArea::Unstaged;
  std::size_t index = 0;
  bool operator==(const SelectedChange&) const = default;
};

enum class RemoteButton { Fetch, Pull, Push };

}  // namespace git_client
