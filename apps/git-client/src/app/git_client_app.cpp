/*
 * Drives the application's state. A Repository, real or the in-memory demonstration one, takes
 * changes and reloads and queues their results; update collects them each frame through
 * take_repository_results and show_finished. show_finished sends each result to show_loaded,
 * show_refreshed or show_after_change, which keep the selection, scroll and state generation in
 * step with the new snapshot. Another repository is opened in a separate opening_ object that
 * replaces repository_ only once it loads. With Settled timing each request waits through settle;
 * in the background its results arrive on later frames.
 */
#include "app/git_client_app.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ranges>

#include "app/environment.hpp"
#include "app/window/main_window.hpp"
#include "app/window/overlay_host.hpp"
#include "common/text.hpp"
#include "operations/branches.hpp"
#include "settings/recent_repositories.hpp"
#include "transport/progress_text.hpp"
#include "varo_ui/app.hpp"
#include "varo_ui/document_store.hpp"
#include "varo_ui/i18n.hpp"
#include "varo_ui/window.hpp"
#include "views/changes_panel.hpp"
#include "views/chooser/folder_completion.hpp"
#include "views/history_panel.hpp"
#include "workers/repository_root.hpp"

namespace git_client {
namespace {

// The repository's name before its snapshot says it: the work tree's last path component.
std::string repository_name(std::string_view root) {
  while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
  // Trailing slashes are stripped, keeping a lone "/", and the text after the last slash is the
  // name. "/srv/repo/" gives "repo", while "/" gives an empty name.
  const auto slash = root.rfind('/');
  return std::string(slash == std::string_view::npos ? root : root.substr(slash + 1));
}

// The commit box grows with its message up to this many lines, then scrolls.
constexpr std::size_t COMMIT_MESSAGE_VISIBLE_LINES = 6;

varo_ui::TextInput make_input(std::string id, std::string label,
                              std::optional<varo_ui::InputKind> kind, std::string placeholder,
                              double size) {
  // The kind is set only when one is given; otherwise the input keeps the library's default.
  auto input = varo_ui::TextInput::local();
  input.with_id(std::move(id))
      .with_label(std::move(label))
      .with_placeholder(std::move(placeholder))
      .with_text_size(size);
  if (kind) input.with_kind(*kind);
  return input;
}

const ChangedFile* change_at(const RepoSnapshot& snapshot, const SelectedChange& selected) {
  const auto& list = change_list(snapshot, selected.area);
  // An index past the end of its list gives nullptr.
  return selected.index < list.size() ? &list[selected.index] : nullptr;
}

std::optional<std::size_t> change_index(const RepoSnapshot& snapshot, ChangeArea area,
                                        const std::string& path) {
  const auto& list = change_list(snapshot, area);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].path == path) return i;
  }
  return std::nullopt;
}

const DiffModel* diff_of(const RepoSnapshot& snapshot, const ChangedFile& file) {
  // A file's diff is keyed by its path and by whether it sits in the staged list.
  return snapshot.find_diff(DiffKey{file.path, file.area == ChangeArea::Staged});
}

bool same_diff(const DiffModel* a, const DiffModel* b) {
  // Two missing diffs count as the same, one missing as different; otherwise the contents are
  // compared.
  return a == nullptr || b == nullptr ? a == b : *a == *b;
}

// F5 and Ctrl+R.
bool asks_for_refresh(const varo_ui::Event& event) {
  const auto* key = std::get_if<varo_ui::KeyPressed>(&event);
  if (key == nullptr) return false;
  // F5 counts only without a command modifier. Ctrl+R needs ctrl without alt or super, accepts
  // either case of r and allows shift.
  if (key->key == varo_ui::Key::F5) return !key->modifiers.any_command();
  return key->key == varo_ui::Key::Character && key->modifiers.ctrl && !key->modifiers.alt &&
         !key->modifiers.super && (key->character == U'r' || key->character == U'R');
}

}  // namespace

GitClientApp::GitClientApp(RepoSnapshot snapshot)
    : history_(varo_ui::window::request_frame_from_any_thread),
      commit_input_(make_input("git.commit-message", "Commit message", std::nullopt,
                               "Commit message (Enter to commit, Shift+Enter for a new line)", 13)
                        .with_multiline(COMMIT_MESSAGE_VISIBLE_LINES)),
      hook_output_text_(
          make_input("git.changes.hook-output.text", "Hook output", std::nullopt, "", 11)
              .with_multiline(HOOK_OUTPUT_LINES)
              .with_read_only()),
      branch_input_(make_input("git.branch-name", "New branch name", varo_ui::InputKind::Name,
                               "new branch name\u2026", 12.5)),
      path_input_(make_input("git.repository-path", "Repository path", varo_ui::InputKind::Path,
                             "/path/to/repository", 14)),
      last_frame_(std::chrono::steady_clock::now()) {
  // The app starts on the demonstration repository over the given snapshot, so repository_ is set
  // before any load begins.
  state_ = state_of(std::move(snapshot));
  repository_ = demonstration_repository(state_);
  history_.show(state_->snapshot, std::nullopt);
  select_first_change();
  offer_prepared_message();

  screen_ = environment::start_screen();
  // The navigation flap starts fully open.
  flap_.position = 1.0;
  flap_.default_open = true;
  flap_.forced =
      environment::flap_forced_open() ? varo_ui::FlapForce::Open : varo_ui::FlapForce::None;
  settings_forced_ = environment::split_forced();
  settings_ = ViewSettings{};
  // GIT_CLIENT_SPLIT forces the split diff; settings_forced_ keeps the first settings read from
  // overriding it.
  if (settings_forced_) settings_.diff_layout = DiffLayout::Split;

  action_host_.operations = this;
}

GitClientApp::~GitClientApp() = default;

// The first change is chosen in the order staged, unstaged, untracked; with none, nothing is
// selected.
void GitClientApp::select_first_change() {
  const RepoSnapshot& s = snapshot();
  if (!s.staged.empty()) {
    selected_change_ = SelectedChange{ChangeArea::Staged, 0};
  } else if (!s.unstaged.empty()) {
    selected_change_ = SelectedChange{ChangeArea::Unstaged, 0};
  } else if (!s.untracked.empty()) {
    selected_change_ = SelectedChange{ChangeArea::Untracked, 0};
  } else {
    selected_change_.reset();
  }
}

// A merge, cherry-pick or revert in progress offers its prepared message in an empty box.
void GitClientApp::offer_prepared_message() {
  if (commit_input_.text().empty() && !snapshot().merge_message.empty()) {
    commit_input_.set_text(snapshot().merge_message);
  }
}

void GitClientApp::set_repository_path(std::optional<std::string> path) {
  // A path gives a real repository and none the demonstration one over the current state. Cached
  // commit changes, pending follow-ups and the watcher belonged to the previous repository, so all
  // three are reset.
  repository_ = path ? real_repository(std::move(*path)) : demonstration_repository(state_);
  forget_commit_changes();
  on_success_.clear();
  restart_watcher();
}

void GitClientApp::watch_outside_changes(bool watch) {
  watch_outside_changes_ = watch;
  restart_watcher();
}

void GitClientApp::restart_watcher() {
  // The old watcher is dropped first, and a new one starts only when watching is on and the
  // repository has a path. Its callback only sets the flag and asks for a frame; update does the
  // reload.
  watcher_.reset();
  const auto path = repository_->path();
  if (!watch_outside_changes_ || !path) return;
  watcher_ = std::make_unique<RepositoryWatcher>(
      *path,
      [changed = changed_outside_] {
        changed->store(true);
        varo_ui::window::request_frame_from_any_thread();
      },
      WatchOptions{.report_when_watching = true});
}

// An empty snapshot with the name taken from the path is shown at once, before any load.
void GitClientApp::start_loading(const std::string& root) {
  RepoSnapshot shown;
  shown.name = repository_name(root);
  state_ = state_of(std::move(shown));
  select_first_change();
  repository_ = real_repository(root);
  history_.show(state_->snapshot, repository_->path());
  forget_commit_changes();
  on_success_.clear();
  restart_watcher();
  // loading_ is set before the reload, so show_finished treats that job's result as the first
  // load.
  loading_ = true;
  repository_->reload();
  wait_unless_background();
}

// A load shows the new state; the selection starts over at the first change as after any reload.
void GitClientApp::show_loaded(SharedState state) {
  // Each shown load moves the state generation on; show_refreshed may take that step back.
  state_ = std::move(state);
  ++state_generation_;
  history_.show(state_->snapshot, repository_->path());
  offer_prepared_message();
  // What could not be read is said rather than shown as an empty or older picture.
  problem_message_.reset();
  if (!snapshot().problems.empty()) problem_message_ = snapshot().problems.front();
  select_first_change();
  // A selected commit past the end of the new history falls back to the first.
  if (selected_commit_ >= history_.commits().size()) selected_commit_ = 0;
  diff_scroll_ = 0;
}

void GitClientApp::show_refreshed(SharedState state) {
  // Selection, selected commit id and scroll are captured before show_loaded resets them, and
  // restored afterwards where they still apply.
  const SharedState before = state_;
  const std::optional<SelectedChange> selected = selected_change_;
  const std::size_t commit = selected_commit_;
  const std::string commit_id =
      commit < history_.commits().size() ? history_.commits()[commit].id : std::string();
  const double diff_scroll = diff_scroll_;
  show_loaded(std::move(state));
  // The previously selected file is looked up again by path in the same area, and its scroll is
  // kept only when its diff is unchanged.
  const ChangedFile* was = selected ? change_at(before->snapshot, *selected) : nullptr;
  const auto now = was ? change_index(snapshot(), selected->area, was->path) : std::nullopt;
  bool same_file_shown = false;
  if (now) {
    selected_change_ = SelectedChange{selected->area, *now};
    const ChangedFile& file = *change_at(snapshot(), *selected_change_);
    same_file_shown = same_diff(diff_of(before->snapshot, *was), diff_of(snapshot(), file));
    if (same_file_shown) diff_scroll_ = diff_scroll;
  }
  // Changes showing the same diff keeps every control where it was; otherwise what lies under
  // the pointer may have moved, and nothing armed may act on what took its place.
  const bool same_diff_shown = same_file_shown || (!selected && !selected_change_);
  if (screen_ == Screen::Changes && same_diff_shown) {
    // Taking back show_loaded's step leaves the state generation as it was, so the layout compares
    // equal. No selection before and after also counts as the same diff.
    --state_generation_;
  } else {
    confirmation_.disarm();
  }
  // The commit is reselected by id, so new commits arriving at the top do not move the selection
  // onto another commit. When the id is gone, the position show_loaded kept stands.
  if (!commit_id.empty()) {
    const auto& commits = history_.commits();
    const std::string& id = commit_id;
    const auto found = std::find_if(commits.begin(), commits.end(),
                                    [&](const CommitInfo& c) { return c.id == id; });
    if (found != commits.end())
      selected_commit_ = static_cast<std::size_t>(found - commits.begin());
  }
}

// After a change to one listed file the selection stays at that file's place, and on the file
// itself at the same scroll while it is still listed there (a hunk of several staged).
void GitClientApp::show_after_change(SharedState state, const ActedOnFile& acted) {
  // Notes whether the file acted on is the one shown, comparing its area and raw path bytes,
  // before the new state replaces the snapshot.
  const ChangedFile* was = selected_change_ ? change_at(snapshot(), *selected_change_) : nullptr;
  const bool acted_on_shown =
      was != nullptr && selected_change_->area == acted.area && was->path_bytes() == acted.path;
  const double scroll = diff_scroll_;
  show_loaded(std::move(state));
  selected_change_ = selection_after_change(snapshot(), acted);
  const ChangedFile* now = selected_change_ ? change_at(snapshot(), *selected_change_) : nullptr;
  // The scroll comes back only when the selection lands on that same path again.
  if (acted_on_shown && now != nullptr && now->path_bytes() == acted.path) diff_scroll_ = scroll;
}

void GitClientApp::reload() {
  repository_->reload();
  wait_unless_background();
}

// Surrounding white space is trimmed from the typed path before it is used.
void GitClientApp::open_repository() {
  open_repository_at(std::string(trim_unicode(path_input_.text())));
}

void GitClientApp::open_repository_at(const std::string& path) {
  // Nothing opens while mutations are refused or when the path is empty. repository_ stays
  // untouched until the opening repository loads.
  if (refuses_mutations()) return;
  if (path.empty()) return;
  opening_ = real_repository(resolve_repository_root(typed_path_on_disk(path)));
  opening_typed_path_ = path;
  opening_->reload();
  wait_unless_background();
}

// A failure shows its sentence and reloads nothing; a success clears the status and reloads.
void GitClientApp::finish_operation(const Status& result) {
  if (!result) {
    status_message_ = result.error().sentence();
    return;
  }
  status_message_.reset();
  reload();
}

// Waits for both repositories, then takes their results, so the caller sees the finished state.
void GitClientApp::settle() {
  repository_->wait_until_idle();
  if (opening_) opening_->wait_until_idle();
  take_repository_results();
}

void GitClientApp::wait_unless_background() {
  if (!background_) settle();
}

void GitClientApp::take_repository_results() {
  for (FinishedJob& done : repository_->take_finished()) show_finished(done);
  if (opening_) take_opening_result();
}

void GitClientApp::show_finished(FinishedJob& done) {
  // The follow-up is removed whatever the outcome, so each one runs at most once.
  const auto follow_up = on_success_.extract(done.id);
  const bool commit_result = commit_job_ == done.id;
  if (commit_result) commit_job_.reset();
  if (done.change) {
    last_change_failed_ = !*done.change;
    if (*done.change) {
      status_message_ = done.notice;
      // A warning or a stop on conflicts asks for attention; anything else is what went right.
      const bool attention = done.notice && (done.notice->starts_with("warning") ||
                                             done.notice->find("conflict") != std::string::npos);
      if (done.notice && !attention) news_ = done.notice;
    } else {
      status_message_ = done.change->error().sentence();
      // When the refusal is the not-fully-merged sentence for the branch being deleted, a
      // confirmation to delete it anyway is armed.
      if (!deleting_branch_.empty() && status_message_ == not_fully_merged_text(deleting_branch_)) {
        arm_confirmation(PendingConfirmation::delete_unmerged_branch(deleting_branch_));
      }
    }
  }
  // The commit result is shown after the status is set, so its amend confirmation is armed last.
  if (commit_result) show_commit_result(done);
  // Only a job that actually ran a load ends the loading state.
  if (loading_ && done.load_ran) {
    loading_ = false;
    if (!done.loaded) {
      // Nothing could be read at the start: the empty state offers to open another path,
      // starting from the one that was tried.
      const std::optional<std::string> tried = repository_->path();
      no_repository_ = true;
      on_success_.clear();
      // Falls back to an empty demonstration repository, so later calls still have a repository to
      // use.
      repository_ = demonstration_repository(state_of(RepoSnapshot{}));
      forget_commit_changes();
      restart_watcher();
      state_ = state_of(RepoSnapshot{});
      select_first_change();
      if (tried) {
        // The path input is prefilled with the root that was tried, or else the working directory,
        // converted lossily to UTF-8.
        path_input_.set_text(utf8_lossy(*tried));
      } else if (auto cwd = environment::current_directory()) {
        path_input_.set_text(utf8_lossy(*cwd));
      }
      // Starting where there is no repository is no failure; one that is there but cannot be
      // read says why.
      if (done.load_failure && done.load_failure->git_code() != GIT_ENOTFOUND) {
        status_message_ = done.load_failure->sentence();
      }
      return;
    }
    remember_opened();
  }
  // The file this job acted on, if any, is removed from acted_on_ here.
  const auto acted = acted_on_.extract(done.id);
  // A refresh that could not read the repository keeps the picture it had, and says so: the
  // picture may no longer be true.
  if (done.load_failure) {
    problem_message_ = "The repository could not be read again: " + done.load_failure->sentence();
  }
  // A change with a known file goes to show_after_change, and any other change to show_loaded,
  // where the selection starts over. A plain reload goes to show_refreshed, which keeps the
  // selection.
  if (done.loaded) {
    if (done.change && acted) {
      show_after_change(std::move(done.loaded), acted.mapped());
    } else if (done.change) {
      show_loaded(std::move(done.loaded));
    } else {
      show_refreshed(std::move(done.loaded));
    }
  }
  // The follow-up runs after the new state is shown, and only when the change succeeded.
  if (follow_up && done.change && *done.change) (this->*follow_up.mapped())();
}

void GitClientApp::take_opening_result() {
  // Only the first finished job is looked at, and both branches return. While nothing has
  // finished, opening_ stays for a later frame.
  for (FinishedJob& done : opening_->take_finished()) {
    if (!done.loaded) {
      // Without a load failure the message names the path as typed, not the resolved root.
      status_message_ = done.load_failure ? done.load_failure->sentence()
                                          : "No git repository at " + opening_typed_path_;
      opening_.reset();
      return;
    }
    repository_ = std::move(opening_);
    forget_commit_changes();
    remember_opened();
    on_success_.clear();
    restart_watcher();
    show_loaded(std::move(done.loaded));
    // A newly opened repository starts at the first commit, with every scroll at zero, on the
    // Changes screen.
    selected_commit_ = 0;
    diff_scroll_ = history_scroll_ = details_scroll_ = 0;
    no_repository_ = false;
    loading_ = false;
    status_message_.reset();
    set_focus(FocusedInput::None);
    set_screen(Screen::Changes);
    return;
  }
}

void GitClientApp::remember_opened() {
  const auto root = repository_->path();
  if (!root) return;
  // The list is updated and flagged, so the next synchronisation writes it.
  recent_ = with_recent_repository(recent_, *root);
  recent_changed_ = true;
}

void GitClientApp::synchronise_recent_repositories(nlohmann::json& document) {
  // On the first synchronisation the stored list is read, and each entry opened so far is applied
  // over it, from the back of recent_ to its front. The result is then flagged for writing.
  if (!recent_read_) {
    // Those opened before the store was read are the newest.
    auto stored = read_recent_repositories(document);
    for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
      stored = with_recent_repository(stored, *it);
    }
    recent_ = std::move(stored);
    recent_read_ = true;
    recent_changed_ = true;
  }
  if (!recent_changed_) return;
  write_recent_repositories(document, recent_);
  recent_changed_ = false;
}

// A result finished between the last update and this check still needs one more frame to be
// taken, or the window would sleep with it.
bool GitClientApp::repository_working() const {
  // Unlike repository_busy, this also counts results waiting to be taken and a repository being
  // opened, without any delay.
  return repository_->busy_since().has_value() || repository_->has_finished() ||
         opening_ != nullptr;
}

bool GitClientApp::repository_busy() const {
  auto since = repository_->busy_since();
  if (!since && opening_) since = opening_->busy_since();
  // Busy only after BUSY_INDICATOR_DELAY has passed, so short jobs never show the indicator.
  return since && std::chrono::steady_clock::now() - *since > BUSY_INDICATOR_DELAY;
}

void GitClientApp::set_screen(Screen screen) {
  // Switching screens drops focus and any armed confirmation, and recomputes the width class
  // because Branches never overlays.
  screen_ = screen;
  set_focus(FocusedInput::None);
  confirmation_.disarm();
  update_width_class();
}

void GitClientApp::set_focus(FocusedInput focus) {
  // Exactly the input matching focus is focused, and all of them lose focus for None.
  focus_ = focus;
  commit_input_.set_focused(focus == FocusedInput::CommitMessage);
  branch_input_.set_focused(focus == FocusedInput::BranchName);
  path_input_.set_focused(focus == FocusedInput::RepositoryPath);
  hook_output_text_.set_focused(focus == FocusedInput::HookOutput);
}

void GitClientApp::update_width_class() {
  // Nothing is decided before the first layout gives the window a size.
  if (window_.empty()) return;
  // The pane overlays when the window is narrower than WIDE_LAYOUT_MIN_WIDTH, except on Branches.
  const bool overlay = window_.width() < WIDE_LAYOUT_MIN_WIDTH && screen_ != Screen::Branches;
  // A pane forced open or closed in one mode keeps no meaning in the other.
  if (narrow_ && *narrow_ != overlay) flap_.forced = varo_ui::FlapForce::None;
  narrow_ = overlay;
}

bool GitClientApp::natural_open() const {
  // Before the first layout narrow_ is unset, and the pane counts as naturally open.
  return !narrow_.value_or(false);
}

bool GitClientApp::navigation_open() const {
  return flap_.target_open(natural_open());
}

void GitClientApp::set_status_message(std::optional<std::string> message) {
  status_message_ = std::move(message);
}

void GitClientApp::set_status_news(std::string message) {
  // The message becomes both the status and the news.
  status_message_ = message;
  news_ = std::move(message);
}

std::string GitClientApp::localized(RemoteText text) const {
  return varo_ui::i18n::I18nManager::lookup(remote_text_key(text));
}

bool GitClientApp::ask_for_credentials(const CredentialsRequest& request) {
  // The palette and chooser close, so the credential dialog is the only overlay taking input.
  palette_.close();
  chooser_.close();
  credential_dialog_.open(request);
  return true;
}

std::optional<TransferProgress> GitClientApp::remote_progress() const {
  // Progress exists only while a remote job runs with a control and has no result yet.
  if (!remote_job_ || remote_job_->result || !remote_job_->control) return std::nullopt;
  return remote_job_->control->latest();
}

std::optional<std::string> GitClientApp::status_line() const {
  // The status line prefers transfer progress, then the running text of a remote job, then the
  // status message.
  if (auto progress = remote_progress()) return progress_text(*progress);
  if (remote_job_) return localized(RemoteText::Running);
  return status_message_;
}

void GitClientApp::synchronise_settings(nlohmann::json& document) {
  // After the first synchronisation the document wins. The first one reads the document unless the
  // settings are forced, then writes them back so the document holds them.
  if (settings_synchronised_) {
    settings_ = read_view_settings(document);
    return;
  }
  if (!settings_forced_) settings_ = read_view_settings(document);
  write_view_settings(document, settings_);
  settings_synchronised_ = true;
}

ShownLayout GitClientApp::shown_layout() const {
  // The scroll list has a fixed order with the card scrolls at its end, so a change in any scroll
  // makes the shown layout differ.
  std::vector<double> scrolls{diff_scroll_, history_scroll_, details_scroll_, commit_diff_scroll_,
                              window_memory_.changes_scroll};
  scrolls.insert(scrolls.end(), window_memory_.card_scroll.begin(),
                 window_memory_.card_scroll.end());
  return {state_generation_,     screen_, selected_change_,  selected_commit_,
          selected_commit_file_, window_, std::move(scrolls)};
}

void GitClientApp::update(varo_ui::persist::DocumentStore& store) {
  // The outside-change flag is read and cleared in one atomic step, so each signal reloads once.
  if (changed_outside_->exchange(false)) reload();
  // The confirmation question is dropped once the pending confirmation is no longer MarkResolved.
  // The status is cleared only while it still shows that question.
  if (!confirmation_question_.empty() &&
      pending_confirmation().kind != PendingConfirmation::Kind::MarkResolved) {
    if (status_message_ == confirmation_question_) status_message_.reset();
    confirmation_question_.clear();
  }
  // Remote work is polled before repository results are taken, then commit changes are requested,
  // then history is polled for the rows in view.
  RemoteWorker::poll(*this);
  take_repository_results();
  request_commit_changes();
  const auto [first_row, last_row] = history_rows_in_view();
  history_.poll(first_row, last_row);
  find_bar::update(*this);
  // The store's document is handed to the action host before its jobs are polled.
  action_host_.document = &store.edit();
  varo_ui::action_host::ActionHost::poll_jobs(action_host_);
  // The list is read before the settings, whose first write may start the document afresh, and
  // written after them.
  if (!recent_read_) synchronise_recent_repositories(store.edit());
  const bool first_settings = !settings_synchronised_;
  synchronise_settings(store.edit());
  // The first settings write forces the recent list to be written too.
  if (first_settings) recent_changed_ = true;
  synchronise_recent_repositories(store.edit());
}

bool GitClientApp::needs_redraw() const {
  if (window_memory_.drawn == WindowMemory::Drawn::Title) return true;  // the whole window next
  if (flap_.animating(navigation_open())) return true;
  if (window_memory_.scroll_moving()) return true;
  // The repository and history workers ask for a frame when a job ends, so none is drawn while
  // they run: only a result still to be taken needs one. Opening another repository and
  // remote work show their progress, frame by frame.
  if (repository_->has_finished() || opening_ != nullptr) return true;
  // A running remote job redraws every frame to show its progress.
  return remote_job_ && !remote_job_->result;
}

std::optional<std::chrono::milliseconds> GitClientApp::redraw_after() const {
  std::optional<std::chrono::milliseconds> caret;
  // The quiet dot of repository work that runs for a while appears on a frame of its own.
  std::optional<std::chrono::milliseconds> busy_dot;
  // While a job is younger than BUSY_INDICATOR_DELAY, a frame is scheduled just after the
  // indicator is due. With delay D, a job started t ago gets a frame in D minus t, rounded up to
  // whole milliseconds, plus 1.
  if (const auto since = repository_->busy_since(); since && !repository_busy()) {
    busy_dot = std::chrono::ceil<std::chrono::milliseconds>(*since + BUSY_INDICATOR_DELAY -
                                                            std::chrono::steady_clock::now()) +
               std::chrono::milliseconds(1);
  }
  // With the chooser open, its path input owns the caret whatever the focus is.
  switch (chooser_.is_open() ? FocusedInput::None : focus_) {
    case FocusedInput::CommitMessage:
      caret = commit_input_.redraw_after();
      break;
    case FocusedInput::BranchName:
      caret = branch_input_.redraw_after();
      break;
    case FocusedInput::RepositoryPath:
      caret = path_input_.redraw_after();
      break;
    case FocusedInput::HookOutput:
      caret = hook_output_text_.redraw_after();
      break;
    case FocusedInput::None:
      if (chooser_.is_open()) caret = chooser_.path_input().redraw_after();
      break;
  }
  if (!busy_dot) return caret;
  // The earlier of the caret blink and the busy dot.
  return caret ? std::min(*caret, *busy_dot) : *busy_dot;
}

void GitClientApp::layout(const varo_ui::Rect& window) {
  // The first layout settles the flap without animating; later layouts advance it by the seconds
  // since the previous frame.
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
  const auto* focus = std::get_if<varo_ui::WindowFocusChanged>(&event);
  // Coming back to the window after working elsewhere: show what happened meanwhile.
  if (focus != nullptr && focus->focused && !loading_) reload();
  // The refresh keys are consumed before any overlay sees them.
  if (asks_for_refresh(event)) {
    reload();
    return;
  }
  // Overlays are asked topmost first, then the find bar, then the main window.
  for (const OverlayHost* overlay : OVERLAY_HOSTS | std::views::reverse) {
    if (overlay->handle_event(*this, event, context)) return;
  }
  if (find_bar::handle_event(*this, event, context)) return;
  main_window::handle_event(*this, event, context);
}

void GitClientApp::select_change(std::optional<SelectedChange> selection) {
  selected_change_ = selection;
  // A new selection always starts its diff at the top.
  diff_scroll_ = 0;
}

void GitClientApp::select_commit(std::size_t index) {
  // An index past the end selects the first commit. A different commit clears the chosen file and
  // its scroll, then asks for its changes.
  const std::size_t chosen = index < history_.commits().size() ? index : 0;
  if (chosen != selected_commit_) select_commit_file(std::nullopt);
  selected_commit_ = chosen;
  details_scroll_ = 0;
  request_commit_changes();
}

std::pair<std::size_t, std::size_t> GitClientApp::history_rows_in_view() const {
  const double height =
      window_memory_.history_list ? window_memory_.history_list->height() : window_.height();
  // Rows are the scroll offsets divided by HISTORY_ROW_HEIGHT and truncated. With scroll 100,
  // height 300 and row height 20, that gives rows 5 to 20.
  const auto first = static_cast<std::size_t>(std::max(0.0, history_scroll_ / HISTORY_ROW_HEIGHT));
  const auto last =
      static_cast<std::size_t>(std::max(0.0, (history_scroll_ + height) / HISTORY_ROW_HEIGHT));
  return {first, last};
}

void GitClientApp::set_diff_scroll(double offset) {
  // The scroll setters clamp at zero; no upper limit is applied here.
  diff_scroll_ = std::max(0.0, offset);
}
void GitClientApp::set_history_scroll(double offset) {
  history_scroll_ = std::max(0.0, offset);
}
void GitClientApp::set_details_scroll(double offset) {
  details_scroll_ = std::max(0.0, offset);
}

}  // namespace git_client
