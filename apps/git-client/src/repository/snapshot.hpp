#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/error.hpp"
#include "diff/diff_model.hpp"

namespace git_client {

enum class ChangeArea : uint8_t { Staged = 0, Unstaged = 1, Untracked = 2 };
enum class ChangeKind : uint8_t {
  Added = 0,
  Modified = 1,
  Deleted = 2,
  Renamed = 3,
  Untracked = 4,
  Conflicted = 5,
  // A file that became a symbolic link, or the other way round ("T").
  TypeChanged = 6
};
enum class RefKind : uint8_t { Head = 0, LocalBranch = 1, RemoteBranch = 2, Tag = 3 };
// What the repository is in the middle of, as its git folder says; Other is any state the
// window only names (bisect, am, the old apply backend of rebase).
enum class OperationInProgress : uint8_t { None = 0, Merge, CherryPick, Revert, Rebase, Other };

// Serialized name of an area: "staged", "unstaged", "untracked".
const char* change_area_name(ChangeArea area);
std::optional<ChangeArea> change_area_from_name(std::string_view name);
// Variant names ("Added", "LocalBranch", "Context", ...).
const char* change_kind_name(ChangeKind kind);
const char* ref_kind_name(RefKind kind);
const char* diff_line_kind_name(DiffLineKind kind);
// One-letter badge: "A", "M", "D", "R", "?", "!".
const char* change_kind_badge(ChangeKind kind);

inline constexpr size_t HISTORY_WINDOW = 400;

// `path` and `old_path` are texts to show: a name that is not UTF-8 has each invalid sequence
// replaced by U+FFFD, and its bytes as git records them are kept beside it for the operations.
// What each side did to a conflicted file, as `git status` says it ("both modified").
enum class ConflictKind : uint8_t {
  None = 0,
  BothModified,
  BothAdded,
  BothDeleted,
  AddedByUs,
  AddedByThem,
  DeletedByUs,
  DeletedByThem,
};
const char* conflict_kind_text(ConflictKind kind);

struct ChangedFile {
  std::string path;
  std::optional<std::string> old_path;  // where a rename came from
  uint32_t additions = 0;
  uint32_t deletions = 0;
  ChangeArea area = ChangeArea::Unstaged;
  ChangeKind kind = ChangeKind::Modified;
  std::optional<std::string> raw_path;         // only when `path` is not the name's own bytes
  std::optional<std::string> raw_old_path;     // likewise for `old_path`
  ConflictKind conflict = ConflictKind::None;  // for a conflicted file
  bool binary_conflict = false;                // either side's content is binary
  bool operator==(const ChangedFile&) const = default;

  // The names as git records them, for every operation on the file.
  const std::string& path_bytes() const { return raw_path ? *raw_path : path; }
  std::optional<std::string> old_path_bytes() const {
    return raw_old_path ? raw_old_path : old_path;
  }
};

struct RefLabel {
  std::string name;
  RefKind kind = RefKind::LocalBranch;
  bool operator==(const RefLabel&) const = default;
};

// Labels of every reference that points directly at an object, keyed by the object's full id;
// HEAD's own label comes first.
using RefLabelTable = std::unordered_map<std::string, std::vector<RefLabel>>;

struct CommitInfo {
  std::string id;
  std::string summary;
  std::string body;
  std::string author_name;
  std::string author_email;
  std::string relative_time;
  std::vector<std::string> parents;
  std::vector<RefLabel> refs;
  std::vector<ChangedFile> changed_files;
  int64_t time = 0;
  size_t lane = 0;
  // A shallow clone's last commit on this line: its parents were not fetched, so `parents` is
  // empty and the graph's edges end here.
  bool shallow_boundary = false;
  bool operator==(const CommitInfo&) const = default;
};

struct BranchInfo {
  std::string name;
  std::string target;
  std::optional<std::string> upstream;
  uint32_t ahead = 0;
  uint32_t behind = 0;
  bool is_head = false;
  bool is_remote = false;
  bool operator==(const BranchInfo&) const = default;
};

struct TagInfo {
  std::string name;
  std::string target;
  std::optional<std::string> message;
  bool operator==(const TagInfo&) const = default;
};

struct StashInfo {
  std::string message;
  std::string branch;
  size_t index = 0;
  bool operator==(const StashInfo&) const = default;
};

struct RemoteInfo {
  std::string name;
  std::string url;  // as shown: a password written into it is already masked
  bool operator==(const RemoteInfo&) const = default;
};

struct DiffKey {
  std::string path;
  bool staged = false;
  auto operator<=>(const DiffKey&) const = default;
};

// The complete, immutable picture of one repository. An empty value stands for "no repository".
struct RepoSnapshot {
  std::string name;
  std::string head;
  // HEAD names a branch that has no commit yet (`head` is that branch's name).
  bool head_unborn = false;
  std::string workdir;
  std::vector<ChangedFile> staged;
  std::vector<ChangedFile> unstaged;
  std::vector<ChangedFile> untracked;
  std::vector<CommitInfo> commits;
  std::vector<BranchInfo> branches;
  std::vector<TagInfo> tags;
  std::vector<StashInfo> stashes;
  std::vector<RemoteInfo> remotes;
  std::string user_name;
  std::string user_email;
  size_t graph_width = 0;
  OperationInProgress in_progress = OperationInProgress::None;
  // During a rebase: how far it got ("2 of 5"), and the commit it stopped at for editing
  // ("408789c (subject)"), empty when it stopped for another reason.
  std::string rebase_position;
  std::string rebase_editing;
  // The labels as the references stood at this load, for history rows read after the window.
  RefLabelTable ref_labels;
  // MERGE_MSG (rebase-merge/message during a rebase) without its comment lines: what the commit
  // box starts with during a merge, cherry-pick, revert or rebase.
  std::string merge_message;
  // Ordered by path, then unstaged before staged.
  std::map<DiffKey, DiffModel> diffs;
  // What could not be read, one sentence each ("the index cannot be read: …"), in the order the
  // load met them; empty when everything was read.
  std::vector<std::string> problems;
  // The undo log's actions as phrases ("discard of diff.c"): what Undo would undo, newest first,
  // then what Redo would do again, next first.
  std::vector<std::string> undoable;
  std::vector<std::string> redoable;
  bool operator==(const RepoSnapshot&) const = default;

  const ChangedFile* find_change(ChangeArea area, std::string_view path) const;
  const CommitInfo* find_commit(std::string_view id) const;
  const DiffModel* find_diff(const DiffKey& key) const;
  // How many files a commit of the index records now: none while a conflict is unresolved.
  size_t files_to_commit() const;
};

// Stash branch derived from its message: the text after "WIP on " up to the first ":".
std::string stash_branch_from_message(std::string_view message);

// Reads the repository containing `path`. Fails only when no repository is found or opened;
// what could not be read of a repository that opened is in the snapshot's `problems`.
Result<RepoSnapshot> load_snapshot(const std::string& path);

}  // namespace git_client
