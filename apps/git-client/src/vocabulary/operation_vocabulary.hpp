#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/error.hpp"
#include "varo_actions/encoded_action.hpp"

namespace git_client {

inline constexpr std::string_view OPERATION_KIND = "git_client.operation";
inline constexpr std::string_view VIEW_ACTION_KIND = "git_client.action";

// The commands that navigate or read and change the repository. The variant index is part of the
// vocabulary: resources and the dispatcher refer to variants by position.
namespace operation {
struct ShowChanges {
  bool operator==(const ShowChanges&) const = default;
};
struct ShowHistory {
  bool operator==(const ShowHistory&) const = default;
};
struct ShowBranches {
  bool operator==(const ShowBranches&) const = default;
};
struct OpenChange {
  std::string area;  // "staged", "unstaged" or "untracked"
  std::string path;
  bool operator==(const OpenChange&) const = default;
};
struct OpenCommit {
  std::string id;
  bool operator==(const OpenCommit&) const = default;
};
struct StageAll {
  bool operator==(const StageAll&) const = default;
};
struct UnstageAll {
  bool operator==(const UnstageAll&) const = default;
};
struct StageFile {
  std::string path;
  bool operator==(const StageFile&) const = default;
};
struct UnstageFile {
  std::string path;
  bool operator==(const UnstageFile&) const = default;
};
struct DiscardFile {
  std::string path;
  bool operator==(const DiscardFile&) const = default;
};
struct Commit {
  std::string message;
  bool amend = false;       // optional member "amend": replace the last commit
  bool skip_hooks = false;  // optional member "skip_hooks": no pre-commit or commit-msg hook
  bool operator==(const Commit&) const = default;
};
struct CreateBranch {
  std::string name;
  bool operator==(const CreateBranch&) const = default;
};
struct CheckoutBranch {
  std::string name;
  bool detach = false;  // optional member "detach": HEAD detached at the commit even for a branch
  bool operator==(const CheckoutBranch&) const = default;
};
struct DeleteBranch {
  std::string name;
  bool force = false;  // optional member "force": delete even when not fully merged
  bool operator==(const DeleteBranch&) const = default;
};
struct SaveStash {
  std::string message;
  bool untracked = false;  // optional member "untracked": untracked files go into the stash too
  bool operator==(const SaveStash&) const = default;
};
struct ApplyStash {
  std::uint64_t index = 0;  // 0 is the newest stash
  bool operator==(const ApplyStash&) const = default;
};
struct Fetch {
  std::string remote;
  bool operator==(const Fetch&) const = default;
};
// `how` ("merge" or "rebase") is how a diverged branch is brought together with its upstream,
// remembered as the repository's pull.rebase before the pull; empty follows the configuration.
struct Pull {
  std::string remote;
  std::string how;
  bool operator==(const Pull&) const = default;
};
struct Push {
  std::string remote;
  bool operator==(const Push&) const = default;
};
struct PopStash {
  std::uint64_t index = 0;
  bool operator==(const PopStash&) const = default;
};
struct DropStash {
  std::uint64_t index = 0;
  bool operator==(const DropStash&) const = default;
};
struct CreateTag {
  std::string name;
  std::string target;   // a commit id
  std::string message;  // blank: a lightweight tag
  bool operator==(const CreateTag&) const = default;
};
struct DeleteTag {
  std::string name;
  bool operator==(const DeleteTag&) const = default;
};
// The newest action still done is undone, in whichever process did it; Redo does again the one
// undone last.
struct Undo {
  bool operator==(const Undo&) const = default;
};
struct Redo {
  bool operator==(const Redo&) const = default;
};
// Steps back through the recent actions: undoes them newest first until the one at `index` of
// the undoable list (0 is the newest) is undone too. RedoUpTo does the undone ones again in turn
// up to `index` of the redoable list.
struct UndoBackTo {
  std::uint64_t index = 0;
  bool operator==(const UndoBackTo&) const = default;
};
struct RedoUpTo {
  std::uint64_t index = 0;
  bool operator==(const RedoUpTo&) const = default;
};
// Merges a branch, remote-tracking branch, tag or commit into the current branch; `no_ff` makes
// a merge commit even where the branch could move forward.
struct Merge {
  std::string branch;
  bool no_ff = false;
  bool operator==(const Merge&) const = default;
};
// Applies (or takes back) commits in the order given, as `git cherry-pick` (`git revert`).
struct CherryPick {
  std::vector<std::string> commits;
  bool operator==(const CherryPick&) const = default;
};
struct Revert {
  std::vector<std::string> commits;
  bool operator==(const Revert&) const = default;
};
// Act on whatever merge, cherry-pick or revert is stopped.
struct Continue {
  bool operator==(const Continue&) const = default;
};
struct Skip {
  bool operator==(const Skip&) const = default;
};
struct Abort {
  bool operator==(const Abort&) const = default;
};
// A conflicted file's content from one side, with git's meaning: "ours" or "theirs".
struct TakeSide {
  std::string path;
  std::string side;
  bool operator==(const TakeSide&) const = default;
};
struct MarkResolved {
  std::string path;
  bool operator==(const MarkResolved&) const = default;
};
// Settles one conflict of a conflicted file (`hunk` 0 is its first) in the working tree: "ours",
// "theirs", "ours-then-theirs", "theirs-then-ours", or "written" with `text` as the result.
struct TakeConflictHunk {
  std::string path;
  std::uint64_t hunk = 0;
  std::string side;
  std::string text;
  bool operator==(const TakeConflictHunk&) const = default;
};
// One line of a rebase's to-do list: "pick", "reword", "edit", "squash", "fixup" or "drop", a
// commit, and for reword and squash the new commit's message (empty keeps git's).
struct RebaseTodoEntry {
  std::string action;
  std::string commit;
  std::string message;
  bool operator==(const RebaseTodoEntry&) const = default;
};
// Rebases the current branch onto a branch or commit; with `todo`, runs that list as an
// interactive rebase does, and with `autosquash` moves fixup!/squash! commits first.
struct Rebase {
  std::string onto;
  std::vector<RebaseTodoEntry> todo;
  bool autosquash = false;
  bool operator==(const Rebase&) const = default;
};
}  // namespace operation

using GitClientOperation = std::variant<
    operation::ShowChanges, operation::ShowHistory, operation::ShowBranches, operation::OpenChange,
    operation::OpenCommit, operation::StageAll, operation::UnstageAll, operation::StageFile,
    operation::UnstageFile, operation::DiscardFile, operation::Commit, operation::CreateBranch,
    operation::CheckoutBranch, operation::DeleteBranch, operation::SaveStash, operation::ApplyStash,
    operation::Fetch, operation::Pull, operation::Push, operation::PopStash, operation::DropStash,
    operation::CreateTag, operation::DeleteTag, operation::Undo, operation::Redo,
    operation::UndoBackTo, operation::RedoUpTo, operation::Merge, operation::CherryPick,
    operation::Revert, operation::Continue, operation::Skip, operation::Abort, operation::TakeSide,
    operation::MarkResolved, operation::Rebase, operation::TakeConflictHunk>;

// The persisted view settings' commands.
namespace view_action {
struct SetDiffLayout {
  std::string layout;  // "unified" or "split"
  bool operator==(const SetDiffLayout&) const = default;
};
struct SetShowWhitespace {
  bool on = false;
  bool operator==(const SetShowWhitespace&) const = default;
};
struct SetSyntaxHighlight {
  bool on = false;
  bool operator==(const SetSyntaxHighlight&) const = default;
};
struct SetWrapLines {
  bool on = false;
  bool operator==(const SetWrapLines&) const = default;
};
}  // namespace view_action

using GitClientAction = std::variant<view_action::SetDiffLayout, view_action::SetShowWhitespace,
                                     view_action::SetSyntaxHighlight, view_action::SetWrapLines>;

// The variant's name ("StageFile").
std::string_view operation_name(const GitClientOperation& op);
std::string_view action_name(const GitClientAction& action);
// ShowChanges, ShowHistory, ShowBranches, OpenChange and OpenCommit; all others change state.
bool is_navigation(const GitClientOperation& op);
bool is_remote(const GitClientOperation& op);

// The externally tagged JSON form: a variant without fields is its name as a JSON string, any
// other an object {"Name": {fields in declaration order}}. An optional member (a boolean that
// defaults to false) is written only when true.
nlohmann::ordered_json to_json(const GitClientOperation& op);
nlohmann::ordered_json to_json(const GitClientAction& action);

// Encoding fails only inside the JSON writer (text that is not UTF-8), with its text.
std::expected<varo_actions::EncodedAction, std::string> encode_operation(
    const GitClientOperation& op);
std::expected<varo_actions::EncodedAction, std::string> encode_action(
    const GitClientAction& action);

// Strict decoding of JSON text: exactly the variant and field names above with their JSON
// types, nothing after the value; only the optional members may be absent. Failures carry the
// decoder's text.
Result<GitClientOperation> decode_operation(std::string_view json);
Result<GitClientAction> decode_action(std::string_view json);

}  // namespace git_client
