#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/repository.hpp"
#include "app/selection_after_change.hpp"
#include "app/two_click_confirmation.hpp"
#include "app/window/find_bar.hpp"
#include "common/error.hpp"
#include "repository/graph_layout.hpp"
#include "repository/snapshot.hpp"
#include "settings/view_settings.hpp"
#include "transport/remote_worker.hpp"
#include "transport/remote_worker_host.hpp"
#include "varo_actions/executor.hpp"
#include "varo_ui/action_host.hpp"
#include "varo_ui/flap.hpp"
#include "varo_ui/root.hpp"
#include "varo_ui/text_input.hpp"
#include "views/chooser/repository_chooser.hpp"
#include "views/commit_box_extras.hpp"
#include "views/conflicts/conflict_editor.hpp"
#include "views/credentials/credential_dialog.hpp"
#include "views/palette/command_palette.hpp"
#include "views/rebase/rebase_editor.hpp"
#include "views/tags/tag_form.hpp"
#include "views/window_memory.hpp"
#include "views/window_state_types.hpp"
#include "vocabulary/operation_vocabulary.hpp"
#include "workers/history_browser.hpp"
#include "workers/local_change.hpp"
#include "workers/repository_watcher.hpp"

namespace git_client {

inline constexpr double WIDE_LAYOUT_MIN_WIDTH = 760;
inline constexpr std::string_view APP_TITLE = "Git Client";

// Work on the repository slower than this shows the header's busy indicator.
inline constexpr std::chrono::milliseconds BUSY_INDICATOR_DELAY{150};

// The application object: the open repository, the state it showed last and all UI state. Owned
// by the UI framework and driven on the main thread; it is also the host of the remote worker
// and the handler of "git_client.operation" actions. Repository work runs on the repository's
// worker; the per-frame update picks up what finished.
class GitClientApp final : public varo_ui::Root,
                           public RemoteWorkerHost,
                           public varo_actions::executor::OperationHandler {
 public:
  // Selection, screen, pane and view settings start as the environment says; the demonstration
  // repository holding `snapshot`, until a repository is opened.
  explicit GitClientApp(RepoSnapshot snapshot);
  // Waits for the repository work still queued (see RepositoryWorker) and the remote job.
  ~GitClientApp() override;

  // --- The framework's root object
  void update(varo_ui::persist::DocumentStore& store) override;
  bool needs_redraw() const override;
  // The focused input's caret blink.
  std::optional<std::chrono::milliseconds> redraw_after() const override;
  void layout(const varo_ui::Rect& window) override;
  // "{repository name} — Git Client"; "Git Client" alone with no repository open.
  std::string window_title() const override;
  void draw(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
            const varo_ui::Theme& theme) override;
  void handle_event(const varo_ui::Event& event, varo_ui::EventContext& context) override;
  // The resource tree of the current snapshot, toggles labelled from the settings in `store`
  // (app_resources.cpp).
  std::optional<varo_actions::resource::Resource> resources(
      const varo_ui::persist::DocumentStore& store) const override;
  // The same tree, toggles labelled from the document the action host is bound to.
  std::optional<varo_actions::resource::Resource> resource_tree() const;
  varo_ui::AccessNode accessibility() const override;
  bool perform_semantic_action(std::string_view id, const varo_ui::SemanticAction& action,
                               varo_ui::EventContext& context) override;

  // --- The remote worker's host
  std::optional<std::string> repository_path() const override { return repository_->path(); }
  std::optional<RemoteJob>& remote_job() override { return remote_job_; }
  void set_status_message(std::optional<std::string> message) override;
  void set_status_news(std::string message) override;
  // Whether the status message says what went right, rather than what failed or asks.
  bool status_is_news() const { return news_ && news_ == status_message_; }
  void reload_snapshot() override { reload(); }
  std::string localized(RemoteText text) const override;
  // Opens the credentials dialog; its answer runs the job again.
  bool ask_for_credentials(const CredentialsRequest& request) override;

  // --- The handler of "git_client.operation" (operation_dispatch.cpp)
  varo_actions::DispatchResult dispatch_operation(varo_actions::OperationType type,
                                                  std::string_view kind,
                                                  std::string_view arguments) override;
  varo_actions::DispatchResult dispatch_lifecycle(varo_actions::OperationType type,
                                                  std::string_view kind, std::string_view arguments,
                                                  const varo_actions::OperationId& id) override;
  varo_actions::JobUpdate poll_job(const varo_actions::OperationId& id) override;

  // --- State operations
  // Works on the repository at `path` from now on, showing the current snapshot until the next
  // load; absent: the demonstration repository holding the current snapshot.
  void set_repository_path(std::optional<std::string> path);
  void set_no_repository(bool no_repository) { no_repository_ = no_repository; }
  // Opens the repository whose work tree is `root`: the window shows its name and a loading
  // state until the first load finishes, or the empty state when it fails.
  void start_loading(const std::string& root);
  // Background: repository work runs while the window goes on; the default waits for each piece
  // of work to finish before returning, for callers that need its result at once (the command
  // line, tests).
  void work_in_background(bool background) { background_ = background; }
  // Waits until every queued piece of repository work has finished and its result is shown.
  void settle();
  // Re-reads the snapshot of the repository; a failed load changes nothing. A load that is not
  // after a change of the window's own keeps the selection and scroll where the user is.
  void reload();
  // Reloads after every burst of changes other programs make to the open repository (the
  // window does; the command line and most tests do not).
  void watch_outside_changes(bool watch);
  // Opens the path typed into the repository-path input; a failed open keeps what is open.
  void open_repository();
  // Opens the repository at or above `path` ("~/" is the home folder), as open_repository does.
  void open_repository_at(const std::string& path);
  // A failure's own message goes to the status line; success clears it and reloads.
  void finish_operation(const Status& result);
  void set_screen(Screen screen);
  void set_focus(FocusedInput focus);
  // Steps 2 and 3 of the per-update hook, on the store's root document.
  void synchronise_settings(nlohmann::json& document);
  // The repositories opened last, most recent first: read from the store's document once and
  // merged with those opened before, written back whenever one is opened.
  void synchronise_recent_repositories(nlohmann::json& document);
  const std::vector<std::string>& recent_repositories() const { return recent_; }

  // --- Local changes (local_operations.cpp)
  // The one way a change reaches the repository: the busy rule, the change's own checks against
  // the state shown, the repository's refusal, then the queue. Returns the refusal's text; the
  // busy refusal also goes to the status line.
  // `on_success`, when given, runs once the change has succeeded, in place of the kind's own.
  std::optional<std::string> mutate(LocalChange change,
                                    void (GitClientApp::*on_success)() = nullptr);
  // The busy rule: true while a remote job runs, after putting the busy text in the status line.
  bool refuses_mutations();
  // Controls: the file at `index` of the list shown.
  // Stages or unstages the file; a conflicted file is marked resolved, and one that still
  // holds conflict markers only after a confirmation (`armed` is the one given).
  void stage_or_unstage_file(ChangeArea area, std::size_t index,
                             const PendingConfirmation& armed = PendingConfirmation::none());
  void stage_all_changes();
  void unstage_all_changes();
  void discard_file_at(ChangeArea area, std::size_t index);
  // Commits the box's message and shows the new commit in History (scripts, the palette).
  void commit_from_box();
  // The same from the window: the user stays on Changes and the box keeps its focus.
  void commit_from_window();
  // The commit box's per-commit choices and the last hooks' output (commit_box.cpp).
  // "Amend last commit" on fills the box with HEAD's message; off puts back what was typed.
  void toggle_amend();
  void toggle_skip_hooks();
  void toggle_hook_output();
  // The Commit button: while the amend of a pushed commit waits, the first press confirms once
  // and the second amends.
  void commit_button(PendingConfirmation armed);
  // Commits or amends `message` as the palette and scripts ask (operation::Commit).
  std::optional<std::string> commit_message(const std::string& message, bool amend,
                                            bool skip_hooks);
  const CommitChoices& commit_choices() const { return commit_choices_; }
  const std::optional<HookOutputView>& hook_output() const { return hook_output_; }
  // The expanded hook output's field: read-only, it scrolls, selects and copies.
  varo_ui::TextInput& hook_output_text() { return hook_output_text_; }
  // The Commit button's label while a pushed commit's amend waits for confirmation.
  std::optional<std::string> commit_button_override() const;
  void create_branch_from_box();
  // The banner's "Abort merge".
  void abort_merge_in_progress();
  // Deletes a local branch; a refusal because it is not fully merged arms the confirmation that
  // forces it.
  void delete_branch(const std::string& name, bool force);
  // The Fetch, Pull and Push buttons of the Branches panel.
  void remote_button(RemoteJobKind kind);

  // --- Reading the state
  const RepoSnapshot& snapshot() const { return state_->snapshot; }
  const GraphLayout& history_layout() const { return history_.layout(); }
  // The History list: the snapshot's window and the pages read after it, and the search.
  const HistoryBrowser& history() const { return history_; }
  HistoryBrowser& history() { return history_; }
  bool no_repository() const { return no_repository_; }
  // Before the first load of the repository has finished.
  bool loading() const { return loading_; }
  // Repository work queued or running.
  bool repository_working() const;
  // Repository work has been running for longer than BUSY_INDICATOR_DELAY.
  bool repository_busy() const;
  Screen screen() const { return screen_; }
  const std::optional<SelectedChange>& selected_change() const { return selected_change_; }
  std::size_t selected_commit() const { return selected_commit_; }
  double diff_scroll() const { return diff_scroll_; }
  double history_scroll() const { return history_scroll_; }
  double details_scroll() const { return details_scroll_; }
  const PendingConfirmation& pending_confirmation() const { return confirmation_.pending(); }
  // What decides which control lies under a still pointer (see TwoClickConfirmation).
  ShownLayout shown_layout() const;
  FocusedInput focus() const { return focus_; }
  const std::optional<std::string>& status_message() const { return status_message_; }
  // What the last load could not read, said apart from any operation's own result: an
  // operation that did its work has not failed because a reload then found a damaged tag.
  const std::optional<std::string>& problem_message() const { return problem_message_; }
  // The status line's text: the running text while a job exists, else the status message.
  std::optional<std::string> status_line() const;
  const ViewSettings& view_settings() const { return settings_; }
  bool settings_synchronised() const { return settings_synchronised_; }
  bool settings_forced() const { return settings_forced_; }
  const varo_ui::FlapState& flap() const { return flap_; }
  // Effective openness of the navigation pane.
  bool navigation_open() const;
  std::optional<bool> narrow() const { return narrow_; }
  bool busy() const { return remote_job_.has_value(); }
  // The running remote job's latest transfer progress, and the request to stop it.
  std::optional<TransferProgress> remote_progress() const;
  void cancel_remote() { RemoteWorker::cancel(*this); }

  // The empty state's Open button as last drawn.
  varo_ui::Rect open_button_rect() const {
    return window_memory_.open_button.value_or(varo_ui::Rect{});
  }

  varo_ui::TextInput& commit_input() { return commit_input_; }
  varo_ui::TextInput& branch_input() { return branch_input_; }
  varo_ui::TextInput& path_input() { return path_input_; }
  const varo_ui::TextInput& commit_input() const { return commit_input_; }
  const varo_ui::TextInput& branch_input() const { return branch_input_; }
  const varo_ui::TextInput& path_input() const { return path_input_; }

  // --- Setting the state from input routing
  void select_change(std::optional<SelectedChange> selection);
  void select_commit(std::size_t index);

  // --- What the selected commit changed (commit_selection.cpp)
  // The selected commit's changes once read; null while they are read (or nothing is selected).
  CommitChangesEntry selected_commit_changes() const;
  // The file of those changes whose diff the detail pane shows.
  std::optional<std::size_t> selected_commit_file() const { return selected_commit_file_; }
  void select_commit_file(std::optional<std::size_t> index);
  double commit_diff_scroll() const { return commit_diff_scroll_; }
  void set_commit_diff_scroll(double offset);
  void set_diff_scroll(double offset);
  void set_history_scroll(double offset);
  void set_details_scroll(double offset);
  // Arms `pending`; a press arms it for the row of the control it landed on.
  void arm_confirmation(PendingConfirmation pending) {
    confirmation_.arm(std::move(pending), shown_layout(), window_memory_.pressed_control);
  }
  // What a pointer press may confirm, and what a key or assistive technology may (the armed
  // confirmation is disarmed either way; the control acted on arms it again).
  PendingConfirmation take_confirmation_for_press(const varo_ui::PointerPressed& pressed) {
    return confirmation_.take_for_press(
        {pressed.time, pressed.double_click_interval, pressed.position, shown_layout()});
  }
  PendingConfirmation take_confirmation() { return confirmation_.take(); }
  // The pointer moved (none: it left the window); leaving the armed control's row disarms.
  void confirmation_pointer_moved(std::optional<varo_ui::Point> position) {
    confirmation_.pointer_moved(position);
  }
  void set_view_settings(const ViewSettings& settings) { settings_ = settings; }
  std::optional<std::size_t> hovered_hunk() const { return hovered_hunk_; }
  void set_hovered_hunk(std::optional<std::size_t> hunk) { hovered_hunk_ = hunk; }
  std::optional<RemoteButton> hovered_remote_button() const { return hovered_remote_button_; }
  void set_hovered_remote_button(std::optional<RemoteButton> b) { hovered_remote_button_ = b; }
  void force_navigation(varo_ui::FlapForce force) { flap_.forced = force; }

  // Layout memory: what the last frame drew, for input routing (app/window/main_window).
  const varo_ui::Rect& window() const { return window_; }
  WindowMemory& window_memory() { return window_memory_; }
  CommandPalette& palette() { return palette_; }
  FindBars& find_bars() { return find_bars_; }
  const FindBars& find_bars() const { return find_bars_; }
  const CommandPalette& palette() const { return palette_; }
  RepositoryChooser& chooser() { return chooser_; }
  const RepositoryChooser& chooser() const { return chooser_; }
  CredentialDialog& credential_dialog() { return credential_dialog_; }
  const CredentialDialog& credential_dialog() const { return credential_dialog_; }
  TagForm& tag_form() { return tag_form_; }
  const TagForm& tag_form() const { return tag_form_; }
  ConflictEditor& conflict_editor() { return conflict_editor_; }
  const ConflictEditor& conflict_editor() const { return conflict_editor_; }
  RebaseEditor& rebase_editor() { return rebase_editor_; }
  const RebaseEditor& rebase_editor() const { return rebase_editor_; }
  const WindowMemory& window_memory() const { return window_memory_; }

  // The action framework's per-application state: bind the registry of the application handle.
  varo_ui::action_host::ActionHostState& action_host() { return action_host_; }

 private:
  void show_loaded(SharedState state);
  // A load not caused by the window's own change: what the user selected stays selected.
  void show_refreshed(SharedState state);
  void show_after_change(SharedState state, const ActedOnFile& acted);
  // The rows of the History list in view, as the last frame drew it.
  std::pair<std::size_t, std::size_t> history_rows_in_view() const;
  // Watches the repository now open, when watching is on.
  void restart_watcher();
  void offer_prepared_message();
  void after_abort_merge();
  void select_first_change();
  // Starts reading the selected commit's changes when History shows it and they are not kept.
  void request_commit_changes();
  // Another repository: the changes read of the one before no longer apply.
  void forget_commit_changes();
  void update_width_class();
  bool natural_open() const;
  // Repository results (git_client_app.cpp).
  void take_repository_results();
  void take_opening_result();
  void show_finished(FinishedJob& done);
  // A repository opened and loaded: it goes to the front of the recent list.
  void remember_opened();
  void wait_unless_background();
  // The change's own checks against the state shown (local_operations.cpp).
  std::optional<std::string> precondition(const LocalChange& change) const;
  // What a successful change does to the window besides the new state.
  void after_commit();
  void after_window_commit();
  void after_branch_created();
  // After a commit attempt: its hooks' output, and the question before amending a pushed commit.
  void show_commit_result(const FinishedJob& done);
  std::optional<std::string> commit_with_choices(bool amend_pushed,
                                                 void (GitClientApp::*on_success)());

  // Repository and the state shown
  std::unique_ptr<Repository> repository_;
  SharedState state_;
  HistoryBrowser history_;
  bool no_repository_ = false;
  std::optional<std::string> problem_message_;
  bool loading_ = false;
  bool background_ = false;
  std::map<JobId, void (GitClientApp::*)()> on_success_;
  // The listed file each queued change acts on: the selection stays at its place.
  std::map<JobId, ActedOnFile> acted_on_;
  std::string aborted_merge_message_;  // the prepared message when Abort merge was asked for
  std::string deleting_branch_;        // the branch of the last deletion asked for
  // A repository being opened: it replaces repository_ once its first load succeeds.
  std::unique_ptr<Repository> opening_;
  std::string opening_typed_path_;
  // Set by the watcher's thread after outside changes; the next update reloads.
  std::shared_ptr<std::atomic<bool>> changed_outside_ = std::make_shared<std::atomic<bool>>(false);
  bool watch_outside_changes_ = false;
  std::unique_ptr<RepositoryWatcher> watcher_;

  // Selection and navigation
  Screen screen_ = Screen::Changes;
  std::optional<SelectedChange> selected_change_;
  std::size_t selected_commit_ = 0;
  double diff_scroll_ = 0;
  double history_scroll_ = 0;
  double details_scroll_ = 0;
  std::shared_ptr<CommitChangesCache> commit_changes_ = std::make_shared<CommitChangesCache>();
  std::optional<std::size_t> selected_commit_file_;
  double commit_diff_scroll_ = 0;
  TwoClickConfirmation confirmation_;
  // Counts the states shown that may have moved what lies under the pointer.
  std::uint64_t state_generation_ = 0;
  FocusedInput focus_ = FocusedInput::None;
  std::optional<std::size_t> hovered_hunk_;
  std::optional<RemoteButton> hovered_remote_button_;

  varo_ui::TextInput commit_input_;
  CommitChoices commit_choices_;
  std::string text_before_amend_;  // the box's text before "Amend last commit" filled it
  std::string amend_prefill_;      // what it was filled with
  std::optional<HookOutputView> hook_output_;
  bool last_change_failed_ = false;  // the last change that ran was refused or failed
  // The question the status line asks for the armed confirmation; it goes with the arming.
  std::string confirmation_question_;
  varo_ui::TextInput hook_output_text_;
  bool last_commit_amended_ = false;  // the commit job last submitted was an amend
  std::string last_commit_message_;
  std::optional<JobId> commit_job_;  // the commit job whose result is still to be shown
  varo_ui::TextInput branch_input_;
  varo_ui::TextInput path_input_;

  // Navigation pane
  varo_ui::FlapState flap_;
  std::optional<bool> narrow_;  // unknown until the first layout

  // View settings
  ViewSettings settings_;
  bool settings_synchronised_ = false;
  bool settings_forced_ = false;
  std::vector<std::string> recent_;
  bool recent_read_ = false;
  bool recent_changed_ = false;

  // Status and background work
  std::optional<std::string> status_message_;
  std::optional<std::string> news_;  // the status message, when it is news
  std::optional<RemoteJob> remote_job_;
  std::chrono::steady_clock::time_point last_frame_;

  // Layout memory
  varo_ui::Rect window_;
  WindowMemory window_memory_;
  CommandPalette palette_;
  FindBars find_bars_;
  RepositoryChooser chooser_;
  CredentialDialog credential_dialog_;
  TagForm tag_form_;
  RebaseEditor rebase_editor_;
  ConflictEditor conflict_editor_;

  varo_ui::action_host::ActionHostState action_host_;
};

}  // namespace git_client
