/*
 * Builds the action-palette resource tree for one repository snapshot. build_resource_tree makes a
 * root keyed by a hash of the repository location and gives it repository-wide actions chosen from
 * the view settings and the snapshot's state. It then adds collections for changes, history,
 * branches, tags, stashes, remotes and recent actions, each child carrying its own actions. Fixed
 * actions are encoded up front by add_fixed, and any that fail to encode are left out. Actions
 * that need typed text, such as a commit message or a branch, stash or tag name, carry a parameter
 * and a builder that encodes when dispatched.
 */
#include "resources/resource_registry.hpp"

#include <cstdint>
#include <optional>

#include "common/text.hpp"
#include "vocabulary/operation_vocabulary.hpp"
#include "vocabulary/parameter_builders.hpp"

namespace git_client {
namespace {

using varo_actions::kMutation;
using varo_actions::kNavigation;
using varo_actions::OperationType;
using varo_actions::resource::ActionSpec;
using varo_actions::resource::ParameterSpec;
using varo_actions::resource::Resource;

// Adds a fixed action when its value encodes; an unencodable value leaves the action out rather
// than offering something that could never dispatch.
template <class Value>
void add_fixed(Resource& resource, std::string id, std::string label, const Value& value,
               OperationType type, bool destructive = false) {
  std::expected<varo_actions::EncodedAction, std::string> encoded;
  // if constexpr picks the encoder at compile time: a value that a GitClientAction can be built
  // from goes through encode_action, and every other value is wrapped as a GitClientOperation.
  if constexpr (std::is_constructible_v<GitClientAction, Value>) {
    encoded = encode_action(GitClientAction{value});
  } else {
    encoded = encode_operation(GitClientOperation{value});
  }
  // The encoding error text is dropped, and the resource gets no action with this id.
  if (!encoded) return;
  ActionSpec spec(std::move(id), std::move(label), std::move(*encoded), type);
  if (destructive) spec.destructive();
  resource.with_action(std::move(spec));
}

using Builder = varo_actions::ActionResult<varo_actions::EncodedAction> (*)(
    const varo_actions::params::ActionArgs&, OperationType);

// Every action built here is a kMutation. The builder runs only at dispatch, on the arguments
// typed into the single parameter with id "value".
ActionSpec parameterized(std::string id, std::string label, Builder builder,
                         std::string parameter_label, std::string placeholder) {
  ActionSpec spec(
      std::move(id), std::move(label),
      [builder](const varo_actions::params::ActionArgs& args) { return builder(args, kMutation); },
      kMutation);
  spec.with_parameter(ParameterSpec{"value", std::move(parameter_label), std::move(placeholder)});
  return spec;
}

// Toggle labels name the state that choosing them leads to. Example: while unified, the label
// reads "Diff layout: side-by-side" and the value carries the Split layout name.
void add_root_actions(Resource& root, const RepoSnapshot& snapshot, const ViewSettings& settings) {
  const bool unified = settings.diff_layout == DiffLayout::Unified;
  add_fixed(root, "diff-layout", unified ? "Diff layout: side-by-side" : "Diff layout: unified",
            view_action::SetDiffLayout{
                std::string(diff_layout_name(unified ? DiffLayout::Split : DiffLayout::Unified))},
            kMutation);
  add_fixed(
      root, "syntax-highlight",
      settings.syntax_highlight ? "Turn off syntax highlighting" : "Turn on syntax highlighting",
      view_action::SetSyntaxHighlight{!settings.syntax_highlight}, kMutation);
  add_fixed(root, "show-whitespace",
            settings.show_whitespace ? "Hide whitespace" : "Show whitespace",
            view_action::SetShowWhitespace{!settings.show_whitespace}, kMutation);
  add_fixed(root, "wrap-lines",
            settings.wrap_lines ? "Stop wrapping long lines" : "Wrap long lines",
            view_action::SetWrapLines{!settings.wrap_lines}, kMutation);
  add_fixed(root, "show-changes", "Show changes", operation::ShowChanges{}, kNavigation);
  add_fixed(root, "show-history", "Show history", operation::ShowHistory{}, kNavigation);
  add_fixed(root, "show-branches", "Show branches and remotes", operation::ShowBranches{},
            kNavigation);
  add_fixed(root, "stage-all", "Stage all changes", operation::StageAll{}, kMutation);
  add_fixed(root, "unstage-all", "Unstage all changes", operation::UnstageAll{}, kMutation);
  root.with_action(parameterized("commit", "Commit staged changes", build_commit_operation,
                                 "Commit message", "summary")
                       .with_description("Create a commit from the currently staged changes"));
  root.with_action(parameterized("amend-commit", "Amend last commit", build_amend_commit_operation,
                                 "Commit message", "message")
                       .with_description("Replace the last commit with the staged changes and "
                                         "this message"));
  root.with_action(parameterized("create-branch", "Create branch", build_create_branch_operation,
                                 "Branch name", "feature/name"));
  root.with_action(parameterized("save-stash", "Stash working changes", build_save_stash_operation,
                                 "Stash message", "work in progress"));
  root.with_action(
      parameterized("save-stash-untracked", "Stash working changes and untracked files",
                    build_save_stash_untracked_operation, "Stash message", "work in progress"));
  // A stopped merge, cherry-pick, revert or rebase is finished, skipped or taken back from here
  // too.
  const char* stopped = snapshot.in_progress == OperationInProgress::Merge        ? "merge"
                        : snapshot.in_progress == OperationInProgress::CherryPick ? "cherry-pick"
                        : snapshot.in_progress == OperationInProgress::Revert     ? "revert"
                        : snapshot.in_progress == OperationInProgress::Rebase     ? "rebase"
                                                                                  : nullptr;
  // Continue and abort are added only while one of the four operations is stopped.
  if (stopped != nullptr) {
    add_fixed(root, "continue", "Continue the " + std::string(stopped), operation::Continue{},
              kMutation);
    // Skip, whose label speaks of "this commit", is offered for a cherry-pick, revert or rebase
    // but not for a merge.
    if (snapshot.in_progress != OperationInProgress::Merge) {
      add_fixed(root, "skip", "Skip this commit of the " + std::string(stopped), operation::Skip{},
                kMutation);
    }
    add_fixed(root, "abort", "Abort the " + std::string(stopped), operation::Abort{}, kMutation,
              /*destructive=*/true);
  }
  // The palette names what would be undone: "Undo discard of 3 lines in diff.c".
  if (!snapshot.undoable.empty()) {
    // front() is the entry a single undo takes back, matching the recent-actions list, where index
    // 0 is the plain "Undo".
    add_fixed(root, "undo", "Undo " + snapshot.undoable.front(), operation::Undo{}, kMutation);
  }
  if (!snapshot.redoable.empty()) {
    add_fixed(root, "redo", "Redo " + snapshot.redoable.front(), operation::Redo{}, kMutation);
  }
}

// Tags the commit `target`; see build_create_tag_operation for the text typed.
ActionSpec tag_action(std::string id, std::string label, const std::string& target,
                      bool annotated) {
  // `target` and `annotated` are captured by value, so the builder keeps its own copies after the
  // snapshot is gone.
  ActionSpec spec(
      std::move(id), std::move(label),
      [target, annotated](const varo_actions::params::ActionArgs& args) {
        return build_create_tag_operation(args, kMutation, target, annotated);
      },
      kMutation);
  // The annotated tag takes its name and message in one field, so its label and placeholder show
  // both.
  spec.with_parameter(annotated ? ParameterSpec{"value", "Tag name and message", "v1.0 Release"}
                                : ParameterSpec{"value", "Tag name", "v1.0"});
  return spec;
}

// `listed` is the list the file is in: a conflicted file sits among the staged entries.
Resource change_resource(const ChangedFile& file, ChangeArea listed) {
  // For area name A and path p, the id is "git_client.diff:A:p", so the same path listed in two
  // areas gives two resources.
  const std::string area = change_area_name(listed);
  Resource resource("git_client.diff:" + area + ":" + file.path, "git_client.diff",
                    file.path + " \u2014 " + area);
  add_fixed(resource, "open", "Open diff", operation::OpenChange{area, file.path}, kNavigation);
  // A conflicted entry gets only resolve and take-side actions: no unstage, stage or discard.
  if (file.kind == ChangeKind::Conflicted) {
    // Asked first: conflict markers left in the file would be committed with it.
    add_fixed(resource, "mark-resolved", "Mark resolved", operation::StageFile{file.path},
              kMutation, /*destructive=*/true);
    add_fixed(resource, "take-ours", "Take ours (the current branch's version)",
              operation::TakeSide{file.path, "ours"}, kMutation);
    add_fixed(resource, "take-theirs", "Take theirs (the incoming version)",
              operation::TakeSide{file.path, "theirs"}, kMutation);
  } else if (listed == ChangeArea::Staged) {
    // A staged file can only be unstaged here; an unstaged or untracked file can be staged or
    // discarded, and discard is marked destructive.
    add_fixed(resource, "unstage", "Unstage file", operation::UnstageFile{file.path}, kMutation);
  } else {
    add_fixed(resource, "stage", "Stage file", operation::StageFile{file.path}, kMutation);
    add_fixed(resource, "discard", "Discard file changes", operation::DiscardFile{file.path},
              kMutation, /*destructive=*/true);
  }
  return resource;
}

std::string abbreviated(const std::string& id) {
  // Example: "0123456789ab" gives "0123456"; ids of 7 characters or fewer come back whole.
  return id.size() > 7 ? id.substr(0, 7) : id;
}

std::string file_label(const ChangedFile& file) {
  std::string label = file.path;
  // A rename reads "a.c → b.c (badge)"; an old_path equal to the new path is shown once.
  if (file.old_path && *file.old_path != file.path) label = *file.old_path + " \u2192 " + file.path;
  return label + " (" + change_kind_badge(file.kind) + ")";
}

// The label is the short id, followed by the trimmed summary when one is left; an empty summary
// leaves just the id.
Resource commit_resource(const CommitInfo& commit) {
  std::string summary(trim_unicode(commit.summary));
  std::string label = abbreviated(commit.id);
  if (!summary.empty()) label += " " + summary;
  Resource resource("git_client.commit:" + commit.id, "git_client.commit", std::move(label));
  add_fixed(resource, "open", "Open commit", operation::OpenCommit{commit.id}, kNavigation);
  resource.with_action(tag_action("create-tag", "Create tag", commit.id, false));
  resource.with_action(tag_action("create-annotated-tag", "Create annotated tag", commit.id, true));
  add_fixed(resource, "cherry-pick", "Cherry-pick commit", operation::CherryPick{{commit.id}},
            kMutation);
  add_fixed(resource, "revert", "Revert commit", operation::Revert{{commit.id}}, kMutation);
  add_fixed(resource, "merge", "Merge into the current branch", operation::Merge{commit.id},
            kMutation);
  add_fixed(resource, "rebase-onto", "Rebase the current branch onto this commit",
            operation::Rebase{commit.id, {}, false}, kMutation);
  for (const auto& file : commit.changed_files) {
    // Changed files become children with no actions. Their ids include the commit id, so the same
    // path under two commits stays distinct.
    resource.with_child(Resource("git_client.commit-file:" + commit.id + ":" + file.path,
                                 "git_client.commit-file", file_label(file)));
  }
  return resource;
}

Resource branch_resource(const BranchInfo& branch) {
  Resource resource("git_client.branch:" + branch.name, "git_client.branch", branch.name);
  // The current branch is returned with no actions at all.
  if (branch.is_head) return resource;
  add_fixed(resource, "checkout", "Check out branch", operation::CheckoutBranch{branch.name},
            kMutation);
  add_fixed(resource, "checkout-detached", "Check out detached",
            operation::CheckoutBranch{branch.name, /*detach=*/true}, kMutation);
  // Delete is offered only for local branches; remote branches can still be checked out, merged
  // and rebased onto.
  if (!branch.is_remote) {
    add_fixed(resource, "delete", "Delete branch", operation::DeleteBranch{branch.name}, kMutation,
              /*destructive=*/true);
  }
  add_fixed(resource, "merge", "Merge into the current branch", operation::Merge{branch.name},
            kMutation);
  add_fixed(resource, "merge-commit", "Merge into the current branch with a merge commit",
            operation::Merge{branch.name, /*no_ff=*/true}, kMutation);
  add_fixed(resource, "rebase-onto", "Rebase the current branch onto this branch",
            operation::Rebase{branch.name, {}, false}, kMutation);
  return resource;
}

Resource stash_resource(const StashInfo& stash) {
  const std::string index = std::to_string(stash.index);
  // Example: index 2 with message "wip" gives the label "stash@{2}: wip". The id is built from the
  // index alone.
  std::string label = "stash@{" + index + "}";
  std::string message(trim_unicode(stash.message));
  if (!message.empty()) label += ": " + message;
  Resource resource("git_client.stash:" + index, "git_client.stash", std::move(label));
  add_fixed(resource, "apply", "Apply stash", operation::ApplyStash{stash.index}, kMutation);
  add_fixed(resource, "pop", "Pop stash", operation::PopStash{stash.index}, kMutation);
  add_fixed(resource, "drop", "Drop stash", operation::DropStash{stash.index}, kMutation,
            /*destructive=*/true);
  return resource;
}

Resource remote_resource(const RemoteInfo& remote) {
  Resource resource("git_client.remote:" + remote.name, "git_client.remote", remote.name);
  add_fixed(resource, "fetch", "Fetch remote", operation::Fetch{remote.name}, kMutation);
  // The second Pull field is empty for a plain pull and "merge" or "rebase" for the remembered
  // choice below.
  add_fixed(resource, "pull", "Pull from remote", operation::Pull{remote.name, ""}, kMutation);
  add_fixed(resource, "push", "Push to remote", operation::Push{remote.name}, kMutation);
  // The choice git asks for when both sides have new commits, made here once and remembered.
  add_fixed(resource, "pull-merging", "Pull from remote, merging from now on",
            operation::Pull{remote.name, "merge"}, kMutation);
  add_fixed(resource, "pull-rebasing", "Pull from remote, rebasing from now on",
            operation::Pull{remote.name, "rebase"}, kMutation);
  return resource;
}

Resource collection(std::string id, std::string label) {
  // Every collection shares the kind COLLECTION_RESOURCE_KIND and differs only by id and label.
  return Resource(std::move(id), std::string(COLLECTION_RESOURCE_KIND), std::move(label));
}

}  // namespace

// The hash runs over the location's bytes, so the same string always gives the same id, while two
// spellings of one location give two ids.
std::string repository_resource_id(std::string_view location) {
  // FNV-1a: short, stable across runs and machines, and free of the path's own separators.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : location) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string key(16, '0');
  // Writes the lowest four bits into key[15] and moves left, so the 64-bit hash becomes 16
  // zero-padded hex digits, most significant first. Example: a hash ending in 0x2a gives a key
  // ending in "2a".
  for (int i = 15; i >= 0; --i) {
    key[static_cast<std::size_t>(i)] = digits[hash & 0xf];
    hash >>= 4;
  }
  return "git_client.repo:" + key;
}

Resource build_resource_tree(const RepoSnapshot& snapshot, const ViewSettings& settings,
                             std::string_view location) {
  // A name that trims to nothing is shown as "Repository".
  std::string name(trim_unicode(snapshot.name));
  Resource root(repository_resource_id(location), std::string(REPO_RESOURCE_KIND),
                name.empty() ? "Repository" : name);
  add_root_actions(root, snapshot, settings);

  Resource changes = collection("git_client.changes", "Changes");
  // Children are added staged first, then unstaged, then untracked, and each gets its area as
  // `listed`.
  for (const ChangeArea area : {ChangeArea::Staged, ChangeArea::Unstaged, ChangeArea::Untracked}) {
    const auto& list = area == ChangeArea::Staged     ? snapshot.staged
                       : area == ChangeArea::Unstaged ? snapshot.unstaged
                                                      : snapshot.untracked;
    for (const auto& file : list) changes.with_child(change_resource(file, area));
  }
  Resource history = collection("git_client.history", "History");
  for (const auto& commit : snapshot.commits) history.with_child(commit_resource(commit));
  Resource branches = collection("git_client.branches", "Branches");
  for (const auto& branch : snapshot.branches) branches.with_child(branch_resource(branch));
  Resource tags = collection("git_client.tags", "Tags");
  for (const auto& tag : snapshot.tags) {
    Resource resource("git_client.tag:" + tag.name, "git_client.tag", tag.name);
    add_fixed(resource, "delete", "Delete tag", operation::DeleteTag{tag.name}, kMutation,
              /*destructive=*/true);
    tags.with_child(std::move(resource));
  }
  Resource stashes = collection("git_client.stashes", "Stashes");
  for (const auto& stash : snapshot.stashes) stashes.with_child(stash_resource(stash));
  // The recent actions, to step back through: choosing one undoes it with every later one.
  Resource recent = collection("git_client.recent_actions", "Recent actions");
  // Entry i undoes i + 1 actions. Example: i = 0 is labeled "Undo", and i = 2 is "Undo back to
  // here (3 actions)".
  for (std::size_t i = 0; i < snapshot.undoable.size(); ++i) {
    Resource resource("git_client.recent_action:" + std::to_string(i), "git_client.recent_action",
                      snapshot.undoable[i]);
    add_fixed(
        resource, "undo-back-to",
        i == 0 ? std::string("Undo") : "Undo back to here (" + std::to_string(i + 1) + " actions)",
        operation::UndoBackTo{i}, kMutation, /*destructive=*/true);
    recent.with_child(std::move(resource));
  }
  // Undone entries use their own id prefix but the same kind as recent actions, and are labeled
  // "undone: …".
  for (std::size_t i = 0; i < snapshot.redoable.size(); ++i) {
    Resource resource("git_client.undone_action:" + std::to_string(i), "git_client.recent_action",
                      "undone: " + snapshot.redoable[i]);
    add_fixed(
        resource, "redo-up-to",
        i == 0 ? std::string("Redo") : "Redo up to here (" + std::to_string(i + 1) + " actions)",
        operation::RedoUpTo{i}, kMutation, /*destructive=*/true);
    recent.with_child(std::move(resource));
  }
  Resource remotes = collection("git_client.remotes", "Remotes");
  for (const auto& remote : snapshot.remotes) remotes.with_child(remote_resource(remote));

  // The collections are attached in this order, with recent actions last, rather than in the order
  // they were built.
  root.with_child(std::move(changes))
      .with_child(std::move(history))
      .with_child(std::move(branches))
      .with_child(std::move(tags))
      .with_child(std::move(stashes))
      .with_child(std::move(remotes))
      .with_child(std::move(recent));
  return root;
}

}  // namespace git_client
