#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace git_client {

// The local operations the window asks of a repository, as values: they are queued, run in
// order on the repository worker, and handled one kind at a time.
namespace change {
struct StageFile {
  std::string path;
};
struct UnstageFile {
  std::string path;
};
struct StageAll {};
struct UnstageAll {};
struct DiscardFile {
  std::string path;
};
struct StageHunk {
  std::string path;
  std::size_t hunk = 0;
  bool staged = false;  // the hunk is in the staged diff: take it out of the index
};
struct DiscardHunk {
  std::string path;
  std::size_t hunk = 0;
};
struct Commit {
  std::string message;
};
struct CreateBranch {
  std::string name;
};
struct CheckoutBranch {
  std::string name;
};
struct DeleteBranch {
  std::string name;
};
struct SaveStash {
  std::string message;
};
struct ApplyStash {
  std::size_t index = 0;
};
}  // namespace change

using LocalChange =
    std::variant<change::StageFile, change::UnstageFile, change::StageAll, change::UnstageAll,
                 change::DiscardFile, change::StageHunk, change::DiscardHunk, change::Commit,
                 change::CreateBranch, change::CheckoutBranch, change::DeleteBranch,
                 change::SaveStash, change::ApplyStash>;

// Work-tree paths an operation touched; absent when it may have changed anything (HEAD,
// branches, stashes), so that whatever refreshes the snapshot must read everything again.
using TouchedPaths = std::optional<std::vector<std::string>>;

}  // namespace git_client
