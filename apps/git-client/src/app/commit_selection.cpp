// The selected commit's changed files and the one whose diff the detail pane shows.
#include <algorithm>

#include "app/git_client_app.hpp"

namespace git_client {

CommitChangesEntry GitClientApp::selected_commit_changes() const {
  const auto& commits = history_.commits();
  if (selected_commit_ >= commits.size()) return nullptr;
  return commit_changes_->find(commits[selected_commit_].id);
}

void GitClientApp::select_commit_file(std::optional<std::size_t> index) {
  if (index != selected_commit_file_) commit_diff_scroll_ = 0;
  selected_commit_file_ = index;
}

void GitClientApp::set_commit_diff_scroll(double offset) {
  commit_diff_scroll_ = std::max(0.0, offset);
}

void GitClientApp::forget_commit_changes() {
  // A fresh cache: reads still running for the repository before deliver into the old one.
  commit_changes_ = std::make_shared<CommitChangesCache>();
  selected_commit_file_.reset();
  commit_diff_scroll_ = 0;
}

void GitClientApp::request_commit_changes() {
  if (screen_ != Screen::History || no_repository_ || loading_) return;
  const auto& commits = history_.commits();
  if (selected_commit_ >= commits.size()) return;
  const CommitInfo& commit = commits[selected_commit_];
  if (commit_changes_->begin(commit.id)) repository_->read_commit_changes(commit, commit_changes_);
}

}  // namespace git_client
