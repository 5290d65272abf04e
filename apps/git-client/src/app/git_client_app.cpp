#include "app/git_client_app.hpp"

#include <algorithm>

#include "app/environment.hpp"
#include "app/repository_root.hpp"
#include "common/text.hpp"
#include "repository/load_snapshot.hpp"
#include "varo_ui/app.hpp"
#include "varo_ui/document_store.hpp"
#include "varo_ui/i18n.hpp"
#include "views/main_window.hpp"
#include "views/palette/palette_host.hpp"

namespace git_client {
namespace {

// The commit box grows with its message up to this many lines, then scrolls.
constexpr std::size_t COMMIT_MESSAGE_VISIBLE_LINES = 6;

varo_ui::TextInput make_input(std::string id, std::string label,
                              std::optional<varo_ui::InputKind> kind, std::string placeholder,
                              double size) {
  auto input = varo_ui::TextInput::local();
  input.with_id(std::move(id))
      .with_label(std::move(label))
      .with_placeholder(std::move(placeholder))
      .with_text_size(size);
  if (kind) input.with_kind(*kind);
  return input;
}

}  // namespace

GitClientApp::GitClientApp(RepoSnapshot snapshot)
    : commit_input_(make_input("git.commit-message", "Commit message", std::nullopt,
                               "Commit message (Enter to commit, Shift+Enter for a new line)", 13)
                        .with_multiline(COMMIT_MESSAGE_VISIBLE_LINES)),
      branch_input_(make_input("git.branch-name", "New branch name", varo_ui::InputKind::Name,
                               "new branch name\u2026", 12.5)),
      path_input_(make_input("git.repository-path", "Repository path", varo_ui::InputKind::Path,
                             "/path/to/repository", 14)),
      last_frame_(std::chrono::steady_clock::now()) {
  snapshot_ = std::move(snapshot);
  history_layout_ = layout_graph(snapshot_.commits);
  select_first_change();

  screen_ = environment::start_screen();
  flap_.position = 1.0;
  flap_.default_open = true;
  flap_.forced =
      environment::flap_forced_open() ? varo_ui::FlapForce::Open : varo_ui::FlapForce::None;
  settings_forced_ = environment::split_forced();
  settings_ = ViewSettings{};
  if (settings_forced_) settings_.diff_layout = DiffLayout::Split;

  action_host_.operations = this;
}

void GitClientApp::select_first_change() {
  if (!snapshot_.staged.empty()) {
    selected_change_ = SelectedChange{ChangeArea::Staged, 0};
  } else if (!snapshot_.unstaged.empty()) {
    selected_change_ = SelectedChange{ChangeArea::Unstaged, 0};
  } else if (!snapshot_.untracked.empty()) {
    selected_change_ = SelectedChange{ChangeArea::Untracked, 0};
  } else {
    selected_change_.reset();
  }
}

void GitClientApp::replace_snapshot(RepoSnapshot snapshot) {
  snapshot_ = std::move(snapshot);
  history_layout_ = layout_graph(snapshot_.commits);
  snapshot_.graph_width = history_layout_.width;
  select_first_change();
}

void GitClientApp::reload() {
  if (!repository_path_) return;
  auto loaded = load_snapshot(*repository_path_);
  if (!loaded) return;
  replace_snapshot(std::move(*loaded));
  if (selected_commit_ >= snapshot_.commits.size()) selected_commit_ = 0;
  diff_scroll_ = 0;
}

void GitClientApp::open_repository() {
  if (RemoteWorker::refuse_if_busy(*this)) return;
  const std::string path(trim_unicode(path_input_.text()));
  if (path.empty()) return;
  auto loaded = load_snapshot(path);
  if (!loaded) {
    status_message_ = "No git repository at " + path;
    return;
  }
  repository_path_ = resolve_repository_root(path);
  replace_snapshot(std::move(*loaded));
  selected_commit_ = 0;
  diff_scroll_ = history_scroll_ = details_scroll_ = 0;
  no_repository_ = false;
  status_message_.reset();
  set_focus(FocusedInput::None);
  set_screen(Screen::Changes);
}

void GitClientApp::finish_operation(const Status& result) {
  if (!result) {
    status_message_ = result.error().outermost();
    return;
  }
  status_message_.reset();
  reload();
}

void GitClientApp::set_screen(Screen screen) {
  screen_ = screen;
  set_focus(FocusedInput::None);
  pending_ = PendingConfirmation::none();
  update_width_class();
}

void GitClientApp::set_focus(FocusedInput focus) {
  focus_ = focus;
  commit_input_.set_focused(focus == FocusedInput::CommitMessage);
  branch_input_.set_focused(focus == FocusedInput::BranchName);
  path_input_.set_focused(focus == FocusedInput::RepositoryPath);
}

void GitClientApp::update_width_class() {
  if (window_.empty()) return;
  const bool overlay = window_.width() < WIDE_LAYOUT_MIN_WIDTH && screen_ != Screen::Branches;
  // A pane forced open or closed in one mode keeps no meaning in the other.
  if (narrow_ && *narrow_ != overlay) flap_.forced = varo_ui::FlapForce::None;
  narrow_ = overlay;
}

bool GitClientApp::natural_open() const {
  return !narrow_.value_or(false);
}

bool GitClientApp::navigation_open() const {
  return flap_.target_open(natural_open());
}

void GitClientApp::set_status_message(std::optional<std::string> message) {
  status_message_ = std::move(message);
}

std::string GitClientApp::localized(RemoteText text) const {
  return varo_ui::i18n::I18nManager::lookup(remote_text_key(text));
}

std::optional<std::string> GitClientApp::status_line() const {
  if (remote_job_) return localized(RemoteText::Running);
  return status_message_;
}

void GitClientApp::synchronise_settings(nlohmann::json& document) {
  if (settings_synchronised_) {
    settings_ = read_view_settings(document);
    return;
  }
  if (!settings_forced_) settings_ = read_view_settings(document);
  write_view_settings(document, settings_);
  settings_synchronised_ = true;
}

void GitClientApp::update(varo_ui::persist::DocumentStore& store) {
  RemoteWorker::poll(*this);
  action_host_.document = &store.edit();
  varo_ui::action_host::ActionHost::poll_jobs(action_host_);
  synchronise_settings(store.edit());
}

bool GitClientApp::needs_redraw() const {
  if (flap_.animating(navigation_open())) return true;
  return remote_job_ && !remote_job_->result;
}

std::optional<std::chrono::milliseconds> GitClientApp::redraw_after() const {
  switch (focus_) {
    case FocusedInput::CommitMessage:
      return commit_input_.redraw_after();
    case FocusedInput::BranchName:
      return branch_input_.redraw_after();
    case FocusedInput::RepositoryPath:
      return path_input_.redraw_after();
    case FocusedInput::None:
      break;
  }
  return std::nullopt;
}

void GitClientApp::layout(const varo_ui::Rect& window) {
  const bool first = window_.empty();
  window_ = window;
  update_width_class();
  const auto now = std::chrono::steady_clock::now();
  if (first) {
    flap_.settle(navigation_open());
  } else {
    flap_.advance(std::chrono::duration<double>(now - last_frame_).count(), navigation_open());
  }
  last_frame_ = now;
}

// The palette, when open or being opened, takes input before the window does.
void GitClientApp::handle_event(const varo_ui::Event& event, varo_ui::EventContext& context) {
  action_host_.registry = &context.app.action_registry();
  if (palette_host::handle_event(*this, event, context)) return;
  main_window::handle_event(*this, event, context);
}

void GitClientApp::select_change(std::optional<SelectedChange> selection) {
  selected_change_ = selection;
  diff_scroll_ = 0;
}

void GitClientApp::select_commit(std::size_t index) {
  selected_commit_ = index < snapshot_.commits.size() ? index : 0;
  details_scroll_ = 0;
}

void GitClientApp::set_diff_scroll(double offset) {
  diff_scroll_ = std::max(0.0, offset);
}
void GitClientApp::set_history_scroll(double offset) {
  history_scroll_ = std::max(0.0, offset);
}
void GitClientApp::set_details_scroll(double offset) {
  details_scroll_ = std::max(0.0, offset);
}

}  // namespace git_client
