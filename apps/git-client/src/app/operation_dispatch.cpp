/*
 * Turns action requests of this app's operation kind into GitClientApp calls. dispatch_lifecycle
 * starts remote mutations (pull, push, fetch) as RemoteWorker jobs, and poll_job later turns their
 * status into job updates. Every other request goes to dispatch_operation. It decodes the
 * arguments, checks that the requested type matches the operation (navigation for non-mutations,
 * local changes for mutations), and visits the handle overload for the decoded variant. Handlers
 * check the current snapshot and forward changes to mutate; any refusal text becomes a failed
 * DispatchResult.
 */
#include <algorithm>

#include "app/git_client_app.hpp"
#include "common/text.hpp"
#include "transport/pull.hpp"

namespace git_client {
namespace {

using varo_actions::DispatchResult;
using varo_actions::JobUpdate;

// Every refusal from this file is reported as an invalid-arguments action error carrying the text.
DispatchResult failure(std::string message) {
  return DispatchResult::failed(varo_actions::ActionError::invalid_arguments(std::move(message)));
}

constexpr const char* KIND_MISMATCH = "operation kind does not match Git operation";

// Matches on the display path and returns the index of the first match. For example, with files
// "a" and "b", looking up "b" gives 1 and looking up "c" gives nullopt.
std::optional<std::size_t> position_of(const std::vector<ChangedFile>& files,
                                       std::string_view path) {
  auto it = std::find_if(files.begin(), files.end(),
                         [&](const ChangedFile& f) { return f.path == path; });
  if (it == files.end()) return std::nullopt;
  return static_cast<std::size_t>(it - files.begin());
}

// The pointer points into the given list, so it is valid only while that snapshot list is
// unchanged.
const ChangedFile* listed(const std::vector<ChangedFile>& files, std::string_view path) {
  const auto at = position_of(files, path);
  return at ? &files[*at] : nullptr;
}

// Any variant other than Pull or Push maps to Fetch, so this is only meaningful for remote
// operations.
RemoteJobKind remote_kind(const GitClientOperation& op) {
  if (std::holds_alternative<operation::Pull>(op)) return RemoteJobKind::Pull;
  if (std::holds_alternative<operation::Push>(op)) return RemoteJobKind::Push;
  return RemoteJobKind::Fetch;
}

// At compile time, variants with a remote member yield it and all others yield an empty string.
std::string remote_name(const GitClientOperation& op) {
  return std::visit(
      [](const auto& v) -> std::string {
        if constexpr (requires { v.remote; }) {
          return v.remote;
        } else {
          return {};
        }
      },
      op);
}

// One handler per operation: the refusal's text, or nothing when it was carried out (or, for a
// change, queued).
using Refusal = std::optional<std::string>;

Refusal handle(GitClientApp& app, const operation::ShowChanges&) {
  app.set_screen(Screen::Changes);
  return std::nullopt;
}
Refusal handle(GitClientApp& app, const operation::ShowHistory&) {
  app.set_screen(Screen::History);
  return std::nullopt;
}
Refusal handle(GitClientApp& app, const operation::ShowBranches&) {
  app.set_screen(Screen::Branches);
  return std::nullopt;
}
Refusal handle(GitClientApp& app, const operation::OpenChange& v) {
  // An unknown area name is refused before the snapshot is read.
  auto area = change_area_from_name(v.area);
  if (!area) return "unknown change area";
  const RepoSnapshot& s = app.snapshot();
  // Any area other than Staged or Unstaged selects the untracked list.
  const auto& list = *area == ChangeArea::Staged     ? s.staged
                     : *area == ChangeArea::Unstaged ? s.unstaged
                                                     : s.untracked;
  auto position = position_of(list, v.path);
  if (!position) return "changed file no longer exists";
  app.set_screen(Screen::Changes);
  app.select_change(SelectedChange{*area, *position});
  return std::nullopt;
}
// Only commits in the currently loaded history can be opened; the selection is their index in that
// list.
Refusal handle(GitClientApp& app, const operation::OpenCommit& v) {
  const auto& commits = app.history().commits();
  auto it = std::find_if(commits.begin(), commits.end(),
                         [&](const CommitInfo& c) { return c.id == v.id; });
  if (it == commits.end()) return "commit is outside the current history window";
  app.set_screen(Screen::History);
  app.select_commit(static_cast<std::size_t>(it - commits.begin()));
  return std::nullopt;
}
Refusal handle(GitClientApp& app, const operation::StageAll&) {
  return app.mutate(change::StageAll{});
}
Refusal handle(GitClientApp& app, const operation::UnstageAll&) {
  return app.mutate(change::UnstageAll{});
}
// The file is looked up in the unstaged list, then the untracked list, then as a conflicted entry
// in the staged list. A plain staged file is therefore refused.
Refusal handle(GitClientApp& app, const operation::StageFile& v) {
  const RepoSnapshot& s = app.snapshot();
  const ChangedFile* file = listed(s.unstaged, v.path);
  if (!file) file = listed(s.untracked, v.path);
  // A conflicted file is listed among the staged ones; staging it marks it resolved.
  if (const ChangedFile* conflicted = listed(s.staged, v.path);
      !file && conflicted && conflicted->kind == ChangeKind::Conflicted) {
    file = conflicted;
  }
  if (!file) return "file is no longer unstaged";
  return app.mutate(change::StageFile{file->path_bytes(), file->old_path_bytes()});
}
// A conflicted entry sits in the staged list but cannot be unstaged; it has to be resolved
// instead.
Refusal handle(GitClientApp& app, const operation::UnstageFile& v) {
  const ChangedFile* file = listed(app.snapshot().staged, v.path);
  if (!file) return "file is no longer staged";
  if (file->kind == ChangeKind::Conflicted) return "file has unresolved conflicts";
  return app.mutate(change::UnstageFile{file->path_bytes(), file->old_path_bytes()});
}
// Only unstaged or untracked files can be discarded; a file that is only staged is refused.
Refusal handle(GitClientApp& app, const operation::DiscardFile& v) {
  const RepoSnapshot& s = app.snapshot();
  const ChangedFile* file = listed(s.unstaged, v.path);
  if (!file) file = listed(s.untracked, v.path);
  if (!file) return "file has no worktree changes";
  return app.mutate(change::DiscardFile{file->path_bytes(), file->old_path_bytes()});
}
Refusal handle(GitClientApp& app, const operation::Commit& v) {
  // Commits go through commit_message, which receives the amend and skip_hooks choices, and not
  // through mutate directly.
  return app.commit_message(v.message, v.amend, v.skip_hooks);
}
Refusal handle(GitClientApp& app, const operation::CreateBranch& v) {
  // The name is trimmed here as with the branch box, so a whitespace-only name is refused as
  // blank.
  return app.mutate(change::CreateBranch{std::string(trim_unicode(v.name))});
}
Refusal handle(GitClientApp& app, const operation::CheckoutBranch& v) {
  return app.mutate(change::CheckoutBranch{v.name, v.detach});
}
Refusal handle(GitClientApp& app, const operation::DeleteBranch& v) {
  return app.mutate(change::DeleteBranch{v.name, v.force});
}
Refusal handle(GitClientApp& app, const operation::SaveStash& v) {
  return app.mutate(change::SaveStash{v.message, v.untracked});
}
Refusal handle(GitClientApp& app, const operation::ApplyStash& v) {
  return app.mutate(change::ApplyStash{static_cast<std::size_t>(v.index)});
}
Refusal handle(GitClientApp& app, const operation::PopStash& v) {
  return app.mutate(change::PopStash{static_cast<std::size_t>(v.index)});
}
Refusal handle(GitClientApp& app, const operation::DropStash& v) {
  return app.mutate(change::DropStash{static_cast<std::size_t>(v.index)});
}
Refusal handle(GitClientApp& app, const operation::CreateTag& v) {
  return app.mutate(change::CreateTag{std::string(trim_unicode(v.name)), v.target, v.message});
}
Refusal handle(GitClientApp& app, const operation::DeleteTag& v) {
  return app.mutate(change::DeleteTag{v.name});
}
Refusal handle(GitClientApp& app, const operation::Undo&) {
  return app.mutate(change::Undo{});
}
Refusal handle(GitClientApp& app, const operation::Redo&) {
  return app.mutate(change::Redo{});
}
Refusal handle(GitClientApp& app, const operation::Merge& v) {
  return app.mutate(change::Merge{v.branch, v.no_ff});
}
Refusal handle(GitClientApp& app, const operation::CherryPick& v) {
  // Cherry-pick and revert build the same Pick change; the boolean is true only for revert.
  return app.mutate(change::Pick{v.commits, false});
}
Refusal handle(GitClientApp& app, const operation::Revert& v) {
  return app.mutate(change::Pick{v.commits, true});
}
Refusal handle(GitClientApp& app, const operation::Continue&) {
  return app.mutate(change::Continue{});
}
Refusal handle(GitClientApp& app, const operation::Skip&) {
  return app.mutate(change::Skip{});
}
Refusal handle(GitClientApp& app, const operation::Abort&) {
  return app.mutate(change::Abort{});
}
Refusal handle(GitClientApp& app, const operation::TakeSide& v) {
  // Any other side is refused before anything is queued; the boolean is true only for "theirs".
  if (v.side != "ours" && v.side != "theirs") return "side must be \"ours\" or \"theirs\"";
  return app.mutate(change::TakeSide{v.path, v.side == "theirs"});
}
Refusal handle(GitClientApp& app, const operation::Rebase& v) {
  if (v.onto.empty()) return "onto must name a branch or commit";
  change::Rebase rebase{v.onto, std::nullopt, v.autosquash};
  if (!v.todo.empty()) {
    std::vector<RebaseStep> steps;
    for (const auto& entry : v.todo) {
      const auto action = rebase_action_named(entry.action);
      // An action one character long is refused even if rebase_action_named recognises it, so only
      // full action names are accepted. One bad entry refuses the whole rebase.
      if (!action || entry.action.size() == 1) {
        return "action must be one of pick, reword, edit, squash, fixup or drop";
      }
      steps.push_back({*action, entry.commit, {}, entry.message});
    }
    rebase.todo = std::move(steps);
  }
  return app.mutate(std::move(rebase));
}
Refusal handle(GitClientApp& app, const operation::TakeConflictHunk& v) {
  // Names are compared exactly, in table order; a name not in the table falls through to the
  // refusal below.
  static constexpr std::pair<std::string_view, ConflictTake> SIDES[] = {
      {"ours", ConflictTake::Ours},
      {"theirs", ConflictTake::Theirs},
      {"ours-then-theirs", ConflictTake::OursThenTheirs},
      {"theirs-then-ours", ConflictTake::TheirsThenOurs},
      {"written", ConflictTake::Written}};
  for (const auto& [name, take] : SIDES) {
    if (v.side == name) {
      return app.mutate(
          change::TakeConflictHunk{v.path, static_cast<std::size_t>(v.hunk), take, 1, v.text});
    }
  }
  return "side must be \"ours\", \"theirs\", \"ours-then-theirs\", \"theirs-then-ours\" or "
         "\"written\"";
}
Refusal handle(GitClientApp& app, const operation::MarkResolved& v) {
  const ChangedFile* file = listed(app.snapshot().staged, v.path);
  // Only a conflicted entry in the staged list can be marked resolved; it is staged the same way
  // as in StageFile.
  if (!file || file->kind != ChangeKind::Conflicted) return "file has no conflict to resolve";
  return app.mutate(change::StageFile{file->path_bytes(), file->old_path_bytes()});
}
Refusal handle(GitClientApp& app, const operation::UndoBackTo& v) {
  // The list index is zero-based and the change is given index + 1. Index 0 gives 1, and index 2
  // gives 3 when at least three entries exist; an index at or past the list size is refused first.
  if (v.index >= app.snapshot().undoable.size()) return "no such recent action to undo";
  return app.mutate(change::Undo{static_cast<std::size_t>(v.index) + 1});
}
Refusal handle(GitClientApp& app, const operation::RedoUpTo& v) {
  // The redo list is handled the same way as the undo list above: index 0 gives 1.
  if (v.index >= app.snapshot().redoable.size()) return "no such undone action to redo";
  return app.mutate(change::Redo{static_cast<std::size_t>(v.index) + 1});
}
// Remote variants never get here: the type check sends them elsewhere.
template <typename Remote>
Refusal handle(GitClientApp&, const Remote&) {
  // This catch-all matches every variant with no overload above, so the visit in
  // dispatch_operation compiles for the whole variant.
  return "remote operations require lifecycle-aware action dispatch";
}

}  // namespace

DispatchResult GitClientApp::dispatch_operation(varo_actions::OperationType type,
                                                std::string_view kind, std::string_view arguments) {
  // Other kinds are reported as not this app's, so a different dispatcher can take them.
  if (kind != OPERATION_KIND) return DispatchResult::not_mine();
  const bool mutation = type == varo_actions::kMutation;
  // A running remote job refuses every mutation before its arguments are even decoded.
  if (mutation && remote_job_) return failure(localized(RemoteText::Busy));
  auto decoded = decode_operation(arguments);
  // Decoding errors are reported before the type checks below.
  if (!decoded) return failure(decoded.error().full());
  const GitClientOperation& op = *decoded;

  if (type == varo_actions::kUnspecifiedOperation) return failure(KIND_MISMATCH);
  if (mutation) {
    // Mutations must be local changes, neither navigation nor remote. Non-mutations must be
    // navigation, and an unspecified type is always refused.
    if (is_navigation(op)) return failure(KIND_MISMATCH);
    if (is_remote(op)) return failure("remote operations require lifecycle-aware action dispatch");
  } else if (!is_navigation(op)) {
    return failure(KIND_MISMATCH);
  }
  // The flag is reset before the handler runs, so it reflects only this request.
  last_change_failed_ = false;
  if (auto refused = std::visit([&](const auto& v) { return handle(*this, v); }, op)) {
    return failure(*refused);
  }
  // Waiting for each change, its failure is known here; in the background it reaches the
  // status line when the change has run. A notice after a success (a filter's warning, a
  // stash applied with conflicts) is said, not a failure.
  if (mutation && !background_ && last_change_failed_ && status_message_) {
    return failure(*status_message_);
  }
  return DispatchResult::handled();
}

DispatchResult GitClientApp::dispatch_lifecycle(varo_actions::OperationType type,
                                                std::string_view kind, std::string_view arguments,
                                                const varo_actions::OperationId& id) {
  if (kind != OPERATION_KIND) return DispatchResult::not_mine();
  auto decoded = decode_operation(arguments);
  if (!decoded) return failure(decoded.error().full());
  // Only remote mutations are started here. A pull that names a how is checked and its choice
  // stored for the repository before the job starts, so the choice stays stored even if the start
  // then fails.
  if (type == varo_actions::kMutation && is_remote(*decoded)) {
    if (const auto* pull = std::get_if<operation::Pull>(&*decoded); pull && !pull->how.empty()) {
      if (pull->how != "merge" && pull->how != "rebase") {
        return failure("how must be \"merge\" or \"rebase\"");
      }
      const auto path = repository_path();
      if (!path) return failure("remote operation requires a repository");
      if (auto ok = remember_pull_choice(*path, pull->how == "rebase"); !ok) {
        return failure(ok.error().sentence());
      }
    }
    std::string remote = remote_name(*decoded);
    std::optional<std::string> requested;
    // A blank remote name is passed as no requested remote.
    if (!is_blank(remote)) requested = std::move(remote);
    auto started = RemoteWorker::start(*this, remote_kind(*decoded), std::move(requested), id);
    if (!started) return failure(started.error().full());
    // Started tells the caller to follow the job through poll_job using the same id.
    return DispatchResult::started();
  }
  // Every other request is decoded again inside dispatch_operation.
  return dispatch_operation(type, kind, arguments);
}

JobUpdate GitClientApp::poll_job(const varo_actions::OperationId& id) {
  auto status = RemoteWorker::status(*this, id);
  // Running reports the job's own operation kind and text. Completed and Failed report the remote
  // operation kind, with Failed also carrying the error kind and message, and any other status
  // gives no news.
  return std::visit(
      [&](auto& s) -> JobUpdate {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, RemoteJobRunning>) {
          return {JobUpdate::Kind::Running, id, s.operation_kind, s.text, std::nullopt};
        } else if constexpr (std::is_same_v<T, RemoteJobCompleted>) {
          return {
              JobUpdate::Kind::Completed, id, std::string(REMOTE_OPERATION_KIND), {}, std::nullopt};
        } else if constexpr (std::is_same_v<T, RemoteJobFailed>) {
          return {JobUpdate::Kind::Failed,
                  id,
                  std::string(REMOTE_OPERATION_KIND),
                  {},
                  varo_actions::ActionError{s.error_kind, s.message}};
        } else {
          return JobUpdate::no_news();
        }
      },
      status);
}

}  // namespace git_client
