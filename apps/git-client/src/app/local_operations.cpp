#include <fmt/core.h>

#include <chrono>

#include "app/git_client_app.hpp"
#include "common/text.hpp"
#include "operations/branches.hpp"
#include "operations/commit.hpp"
#include "operations/index_operations.hpp"
#include "operations/stash.hpp"
#include "views/changes_panel.hpp"

namespace git_client {
namespace {

std::vector<ChangedFile>& area_list(RepoSnapshot& s, ChangeArea area) {
  switch (area) {
    case ChangeArea::Staged:
      return s.staged;
    case ChangeArea::Unstaged:
      return s.unstaged;
    case ChangeArea::Untracked:
      break;
  }
  return s.untracked;
}

BranchInfo* current_branch(RepoSnapshot& s) {
  for (auto& branch : s.branches) {
    if (branch.is_head && !branch.is_remote) return &branch;
  }
  return nullptr;
}

// Identifier of a commit made in the demonstration repository.
std::string synthetic_commit_id(std::size_t history_size) {
  return fmt::format("{:x}", history_size * 503 + 2576);
}

}  // namespace

void GitClientApp::stage_or_unstage_file(ChangeArea area, std::size_t index) {
  if (RemoteWorker::refuse_if_busy(*this)) return;
  auto& list = area_list(snapshot_, area);
  if (index >= list.size()) return;
  if (!repository_path_) {
    demo_move_file(area, index);
    return;
  }
  const std::string path = list[index].path;
  finish_operation(area == ChangeArea::Staged ? unstage_file(*repository_path_, path)
                                              : stage_file(*repository_path_, path));
}

void GitClientApp::stage_all_changes() {
  if (RemoteWorker::refuse_if_busy(*this)) return;
  if (repository_path_) {
    finish_operation(stage_all(*repository_path_));
    return;
  }
  while (!snapshot_.unstaged.empty()) demo_move_file(ChangeArea::Unstaged, 0);
  while (!snapshot_.untracked.empty()) demo_move_file(ChangeArea::Untracked, 0);
}

void GitClientApp::unstage_all_changes() {
  if (RemoteWorker::refuse_if_busy(*this)) return;
  if (repository_path_) {
    finish_operation(unstage_all(*repository_path_));
    return;
  }
  while (!snapshot_.staged.empty()) demo_move_file(ChangeArea::Staged, 0);
}

void GitClientApp::discard_file_at(ChangeArea area, std::size_t index) {
  if (RemoteWorker::refuse_if_busy(*this)) return;
  if (!repository_path_) return;
  const auto& list = area_list(snapshot_, area);
  if (index >= list.size()) return;
  finish_operation(discard_file(*repository_path_, list[index].path));
}

void GitClientApp::commit_from_box() {
  if (commit_box_message()) after_commit();
}

void GitClientApp::commit_from_window() {
  if (!commit_box_message()) return;
  commit_input_.set_text("");
  selected_commit_ = 0;
  details_scroll_ = 0;
  history_scroll_ = 0;
}

// Whether a commit was made.
bool GitClientApp::commit_box_message() {
  if (RemoteWorker::refuse_if_busy(*this)) return false;
  if (snapshot_.staged.empty() || is_blank(commit_input_.text())) return false;
  const std::string message = commit_message_from_box(commit_input_.text());
  if (!repository_path_) {
    demo_commit(trim_unicode(message));
    return true;
  }
  auto committed = commit(*repository_path_, message);
  finish_operation(committed ? Status{} : Status(std::unexpected(committed.error())));
  return committed.has_value();
}

void GitClientApp::after_commit() {
  commit_input_.set_text("");
  set_focus(FocusedInput::None);
  set_screen(Screen::History);
  selected_commit_ = 0;
  details_scroll_ = 0;
  history_scroll_ = 0;
}

void GitClientApp::create_branch_from_box() {
  if (RemoteWorker::refuse_if_busy(*this)) return;
  if (!repository_path_) return;
  const std::string name(trim_unicode(branch_input_.text()));
  auto created = create_branch(*repository_path_, name);
  finish_operation(created);
  if (created) {
    branch_input_.set_text("");
    set_focus(FocusedInput::None);
  }
}

void GitClientApp::branch_request(const BranchRequest& request) {
  if (RemoteWorker::refuse_if_busy(*this)) return;
  if (!repository_path_) return;
  switch (request.kind) {
    case BranchRequest::Kind::Checkout:
      finish_operation(checkout_branch(*repository_path_, request.name));
      break;
    case BranchRequest::Kind::Delete:
      finish_operation(delete_branch(*repository_path_, request.name));
      break;
    case BranchRequest::Kind::ApplyStash:
      finish_operation(apply_stash(*repository_path_, request.index));
      break;
  }
}

void GitClientApp::remote_button(RemoteJobKind kind) {
  if (repository_path_) {
    auto started = RemoteWorker::start(*this, kind, std::nullopt, std::nullopt);
    if (!started) status_message_ = started.error();
    return;
  }
  if (auto* branch = current_branch(snapshot_)) {
    if (kind == RemoteJobKind::Pull) branch->behind = 0;
    if (kind == RemoteJobKind::Push) branch->ahead = 0;
  }
}

// Moves a file of the in-memory snapshot to the other side of the index, with its diff. A new
// file leaves the index as untracked again and enters it as added.
void GitClientApp::demo_move_file(ChangeArea from, std::size_t index) {
  auto& source = area_list(snapshot_, from);
  if (index >= source.size()) return;
  ChangedFile file = source[index];
  source.erase(source.begin() + static_cast<std::ptrdiff_t>(index));

  const bool to_staged = from != ChangeArea::Staged;
  ChangeArea to = ChangeArea::Staged;
  if (to_staged) {
    if (file.kind == ChangeKind::Untracked) file.kind = ChangeKind::Added;
  } else if (file.kind == ChangeKind::Added) {
    to = ChangeArea::Untracked;
    file.kind = ChangeKind::Untracked;
  } else {
    to = ChangeArea::Unstaged;
  }
  file.area = to;

  auto diff = snapshot_.diffs.find(DiffKey{file.path, !to_staged});
  if (diff != snapshot_.diffs.end()) {
    DiffModel model = std::move(diff->second);
    snapshot_.diffs.erase(diff);
    snapshot_.diffs[DiffKey{file.path, to_staged}] = std::move(model);
  }
  area_list(snapshot_, to).push_back(std::move(file));
  status_message_.reset();
  select_first_change();
}

void GitClientApp::demo_commit(std::string_view message) {
  CommitInfo made;
  made.id = synthetic_commit_id(snapshot_.commits.size());
  const auto newline = message.find('\n');
  made.summary = std::string(message.substr(0, newline));
  if (newline != std::string_view::npos) {
    made.body = std::string(trim_unicode(message.substr(newline + 1)));
  }
  made.author_name = snapshot_.user_name;
  made.author_email = snapshot_.user_email;
  made.time = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  made.relative_time = "just now";
  if (!snapshot_.commits.empty()) made.parents.push_back(snapshot_.commits.front().id);
  for (auto& earlier : snapshot_.commits) {
    std::erase_if(earlier.refs, [](const RefLabel& label) { return label.kind == RefKind::Head; });
  }
  made.refs.push_back(RefLabel{"HEAD", RefKind::Head});
  made.changed_files = std::move(snapshot_.staged);
  for (auto& file : made.changed_files) {
    snapshot_.diffs.erase(DiffKey{file.path, true});
  }
  snapshot_.staged.clear();
  snapshot_.commits.insert(snapshot_.commits.begin(), std::move(made));
  history_layout_ = layout_graph(snapshot_.commits);
  snapshot_.graph_width = history_layout_.width;
  status_message_.reset();
  select_first_change();
}

}  // namespace git_client
