#include <algorithm>

#include "app/git_client_app.hpp"
#include "common/text.hpp"
#include "operations/stash.hpp"

namespace git_client {
namespace {

using varo_actions::DispatchResult;
using varo_actions::JobUpdate;

DispatchResult failure(std::string message) {
  return DispatchResult::failed(varo_actions::ActionError::invalid_arguments(std::move(message)));
}

constexpr const char* KIND_MISMATCH = "operation kind does not match Git operation";

std::optional<std::size_t> position_of(const std::vector<ChangedFile>& files,
                                       std::string_view path) {
  auto it = std::find_if(files.begin(), files.end(),
                         [&](const ChangedFile& f) { return f.path == path; });
  if (it == files.end()) return std::nullopt;
  return static_cast<std::size_t>(it - files.begin());
}

RemoteJobKind remote_kind(const GitClientOperation& op) {
  if (std::holds_alternative<operation::Pull>(op)) return RemoteJobKind::Pull;
  if (std::holds_alternative<operation::Push>(op)) return RemoteJobKind::Push;
  return RemoteJobKind::Fetch;
}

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

}  // namespace

DispatchResult GitClientApp::dispatch_operation(varo_actions::OperationType type,
                                                std::string_view kind, std::string_view arguments) {
  if (kind != OPERATION_KIND) return DispatchResult::not_mine();
  const bool mutation = type == varo_actions::kMutation;
  if (mutation && remote_job_) return failure(localized(RemoteText::Busy));
  auto decoded = decode_operation(arguments);
  if (!decoded) return failure(decoded.error());
  const GitClientOperation& op = *decoded;

  if (type == varo_actions::kUnspecifiedOperation) return failure(KIND_MISMATCH);
  if (mutation) {
    if (is_navigation(op)) return failure(KIND_MISMATCH);
    if (is_remote(op)) return failure("remote operations require lifecycle-aware action dispatch");
  } else if (!is_navigation(op)) {
    return failure(KIND_MISMATCH);
  }
  return apply_operation(op, mutation);
}

DispatchResult GitClientApp::apply_operation(const GitClientOperation& op, bool mutation) {
  using namespace operation;
  std::optional<std::string> refusal;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, ShowChanges>) {
          set_screen(Screen::Changes);
        } else if constexpr (std::is_same_v<T, ShowHistory>) {
          set_screen(Screen::History);
        } else if constexpr (std::is_same_v<T, ShowBranches>) {
          set_screen(Screen::Branches);
        } else if constexpr (std::is_same_v<T, OpenChange>) {
          auto area = change_area_from_name(v.area);
          if (!area) {
            refusal = "unknown change area";
            return;
          }
          const auto& list = *area == ChangeArea::Staged     ? snapshot_.staged
                             : *area == ChangeArea::Unstaged ? snapshot_.unstaged
                                                             : snapshot_.untracked;
          auto position = position_of(list, v.path);
          if (!position) {
            refusal = "changed file no longer exists";
            return;
          }
          set_screen(Screen::Changes);
          selected_change_ = SelectedChange{*area, *position};
          diff_scroll_ = 0;
        } else if constexpr (std::is_same_v<T, OpenCommit>) {
          auto it = std::find_if(snapshot_.commits.begin(), snapshot_.commits.end(),
                                 [&](const CommitInfo& c) { return c.id == v.id; });
          if (it == snapshot_.commits.end()) {
            refusal = "commit is outside the current history window";
            return;
          }
          set_screen(Screen::History);
          selected_commit_ = static_cast<std::size_t>(it - snapshot_.commits.begin());
          details_scroll_ = 0;
        } else if constexpr (std::is_same_v<T, StageAll>) {
          stage_all_changes();
        } else if constexpr (std::is_same_v<T, UnstageAll>) {
          unstage_all_changes();
        } else if constexpr (std::is_same_v<T, StageFile>) {
          if (auto at = position_of(snapshot_.unstaged, v.path)) {
            stage_or_unstage_file(ChangeArea::Unstaged, *at);
          } else if (auto untracked = position_of(snapshot_.untracked, v.path)) {
            stage_or_unstage_file(ChangeArea::Untracked, *untracked);
          } else if (auto conflicted = position_of(snapshot_.staged, v.path);
                     conflicted && snapshot_.staged[*conflicted].kind == ChangeKind::Conflicted) {
            stage_or_unstage_file(ChangeArea::Staged, *conflicted);  // marks it resolved
          } else {
            refusal = "file is no longer unstaged";
          }
        } else if constexpr (std::is_same_v<T, UnstageFile>) {
          auto at = position_of(snapshot_.staged, v.path);
          if (at && snapshot_.staged[*at].kind == ChangeKind::Conflicted) {
            refusal = "file has unresolved conflicts";
          } else if (at) {
            stage_or_unstage_file(ChangeArea::Staged, *at);
          } else {
            refusal = "file is no longer staged";
          }
        } else if constexpr (std::is_same_v<T, DiscardFile>) {
          ChangeArea area = ChangeArea::Unstaged;
          auto at = position_of(snapshot_.unstaged, v.path);
          if (!at) {
            area = ChangeArea::Untracked;
            at = position_of(snapshot_.untracked, v.path);
          }
          if (!at) {
            refusal = "file has no worktree changes";
          } else if (!repository_path_) {
            refusal = "discard is unavailable in the demonstration repository";
          } else {
            discard_file_at(area, *at);
          }
        } else if constexpr (std::is_same_v<T, Commit>) {
          if (snapshot_.staged.empty() && snapshot_.in_progress == OperationInProgress::None) {
            refusal = "there are no staged changes to commit";
          } else if (is_blank(v.message)) {
            refusal = "commit message cannot be empty";
          } else {
            commit_input_.set_text(v.message);
            commit_from_box();
          }
        } else if constexpr (std::is_same_v<T, CreateBranch>) {
          if (is_blank(v.name)) {
            refusal = "branch name cannot be empty";
          } else if (!repository_path_) {
            refusal = "branch creation requires a real repository";
          } else {
            branch_input_.set_text(v.name);
            create_branch_from_box();
          }
        } else if constexpr (std::is_same_v<T, CheckoutBranch>) {
          BranchRequest request{BranchRequest::Kind::Checkout, v.name, 0};
          request.detach = v.detach;
          branch_request(request);
        } else if constexpr (std::is_same_v<T, DeleteBranch>) {
          BranchRequest request{BranchRequest::Kind::Delete, v.name, 0};
          request.force = v.force;
          branch_request(request);
        } else if constexpr (std::is_same_v<T, SaveStash>) {
          if (!repository_path_) {
            refusal = "stashing requires a real repository";
          } else if (!RemoteWorker::refuse_if_busy(*this)) {
            auto saved = save_stash(*repository_path_, v.message);
            finish_operation(saved ? Status{} : Status(std::unexpected(saved.error())));
          }
        } else if constexpr (std::is_same_v<T, ApplyStash>) {
          branch_request({BranchRequest::Kind::ApplyStash, {}, static_cast<std::size_t>(v.index)});
        } else {
          // Remote variants never get here: the type check sends them elsewhere.
          refusal = "remote operations require lifecycle-aware action dispatch";
        }
      },
      op);
  if (refusal) return failure(*refusal);
  if (mutation && status_message_) return failure(*status_message_);
  return DispatchResult::handled();
}

DispatchResult GitClientApp::dispatch_lifecycle(varo_actions::OperationType type,
                                                std::string_view kind, std::string_view arguments,
                                                const varo_actions::OperationId& id) {
  if (kind != OPERATION_KIND) return DispatchResult::not_mine();
  auto decoded = decode_operation(arguments);
  if (!decoded) return failure(decoded.error());
  if (type == varo_actions::kMutation && is_remote(*decoded)) {
    std::string remote = remote_name(*decoded);
    std::optional<std::string> requested;
    if (!is_blank(remote)) requested = std::move(remote);
    auto started = RemoteWorker::start(*this, remote_kind(*decoded), std::move(requested), id);
    if (!started) return failure(started.error());
    return DispatchResult::started();
  }
  return dispatch_operation(type, kind, arguments);
}

JobUpdate GitClientApp::poll_job(const varo_actions::OperationId& id) {
  auto status = RemoteWorker::status(*this, id);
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
