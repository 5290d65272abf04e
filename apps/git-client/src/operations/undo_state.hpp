#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client {

// What one action may change, so that exactly that can be put back: the rest of the repository
// is neither read nor touched by an undo.
struct UndoScope {
  bool head = false;              // where HEAD points: a branch, or a commit when detached
  std::vector<std::string> refs;  // full names ("refs/heads/main")
  bool whole_index = false;       // every index entry, or only those of `index_paths`
  std::vector<std::string> index_paths;
  std::vector<std::string> tree_paths;       // work-tree files (a folder stands for what it holds)
  bool stash = false;                        // refs/stash with every entry of its log
  std::vector<std::string> state_files;      // files of the git folder ("MERGE_HEAD")
  std::vector<std::string> config_sections;  // the local configuration's "branch.x" entries
  bool operator==(const UndoScope&) const = default;
};

// The captured value of each item of a scope. Objects are named by their ids; contents the
// object store did not hold (work-tree files, a deleted tag) were written into it.
struct UndoState {
  struct Ref {
    std::string name;
    std::string value;     // the object's id, "ref: <name>" when symbolic, empty when absent
    std::string tag_body;  // for an annotated tag: the id of a blob holding the tag object
    bool operator==(const Ref&) const = default;
  };
  struct IndexEntry {
    std::string path;
    int stage = 0;
    std::uint32_t mode = 0;
    std::string id;
    std::uint16_t extended_flags = 0;  // intent-to-add and skip-worktree
    bool operator==(const IndexEntry&) const = default;
  };
  struct File {
    std::string path;
    std::uint32_t mode = 0;  // 0: nothing there; 0100644, 0100755 or 0120000
    std::string id;          // the blob of its bytes (a link's target), unfiltered
    bool operator==(const File&) const = default;
  };
  struct StashEntry {
    std::string id;
    std::string message;
    std::string name;
    std::string email;
    std::int64_t time = 0;
    int offset = 0;  // minutes east of UTC
    bool operator==(const StashEntry&) const = default;
  };
  struct StateFile {
    std::string name;
    std::string id;  // empty when absent
    bool operator==(const StateFile&) const = default;
  };
  struct ConfigEntry {
    std::string name;
    std::string value;
    bool operator==(const ConfigEntry&) const = default;
  };

  UndoScope scope;
  std::string head;  // as Ref::value
  std::vector<Ref> refs;
  std::vector<IndexEntry> index;
  std::vector<File> files;
  std::vector<StashEntry> stash;
  std::vector<StateFile> state_files;
  std::vector<ConfigEntry> config;
  bool operator==(const UndoState&) const = default;

  // Every object the state names, for keeping them from pruning.
  std::vector<std::string> objects() const;
};

// Reads the items of `scope` as they are now. With `store`, file contents are written into the
// object store; otherwise they are only hashed (a state taken to compare with another).
Result<UndoState> capture_undo_state(git_repository* repo, const UndoScope& scope, bool store);

// Puts every item of `state` back: references, then the stash, settings, state files, index
// entries and last the work tree, where a file is replaced, never written through a link.
Status restore_undo_state(git_repository* repo, const UndoState& state);

// The first item of `now` that differs from `expected`, named for a sentence ("diff.c",
// "the staged diff.c", "branch main"); nothing when both are alike. Both share one scope.
std::optional<std::string> first_difference(const UndoState& now, const UndoState& expected);

nlohmann::json to_json(const UndoState& state);
Result<UndoState> undo_state_from_json(const nlohmann::json& json);

}  // namespace git_client
