/*
 * Tests the window's application state: construction defaults, environment overrides, the
 * navigation pane by width and screen, and reloads that keep or move the selection. It also covers
 * opening repositories from the typed path, focus and armed confirmations, status messages from
 * finished operations, and syncing view settings with a document store. Most tests build
 * GitClientApp from the sample snapshot; those that need a disk repository use
 * build_application_at on a temporary one, and those that need input events drive a FrameHarness.
 * Each test first creates a CleanEnvironment.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "app/build_application.hpp"
#include "app_test_support.hpp"
#include "screenshots/sample_repository.hpp"
#include "settings/view_settings.hpp"
#include "varo_ui/app.hpp"
#include "varo_ui/document_store.hpp"
#include "varo_ui/frame_harness.hpp"
#include "varo_ui/state.hpp"

namespace git_client {
namespace {

using app_testing::CleanEnvironment;
using app_testing::ScopedEnv;

// A fresh app opens on Changes with the first staged file and the first commit selected. The pane
// is fully open at position 1.0 with nothing forced, and no status message or busy state is set.
TEST(AppState, ConstructionDefaults) {
  CleanEnvironment clean;
  GitClientApp app(sample_snapshot());
  EXPECT_EQ(app.screen(), Screen::Changes);
  EXPECT_EQ(app.selected_change(), (SelectedChange{ChangeArea::Staged, 0}));
  EXPECT_EQ(app.selected_commit(), 0u);
  EXPECT_EQ(app.view_settings(), ViewSettings{});
  EXPECT_EQ(app.focus(), FocusedInput::None);
  EXPECT_FALSE(app.status_message());
  EXPECT_FALSE(app.busy());
  EXPECT_EQ(app.flap().position, 1.0);
  EXPECT_EQ(app.flap().forced, varo_ui::FlapForce::None);
  EXPECT_FALSE(app.narrow());

  EXPECT_EQ(app.commit_input().id(), "git.commit-message");
  EXPECT_EQ(app.commit_input().label(), "Commit message");
  EXPECT_EQ(app.commit_input().placeholder(),
            "Commit message (Enter to commit, Shift+Enter for a new line)");
  EXPECT_TRUE(app.commit_input().multiline());
  EXPECT_FALSE(app.branch_input().multiline());
  EXPECT_FALSE(app.path_input().multiline());
  EXPECT_EQ(app.commit_input().text_size(), 13);
  EXPECT_EQ(app.branch_input().id(), "git.branch-name");
  EXPECT_EQ(app.branch_input().label(), "New branch name");
  EXPECT_EQ(static_cast<int>(app.branch_input().kind()), 1);
  EXPECT_EQ(app.branch_input().placeholder(), "new branch name\xE2\x80\xA6");
  EXPECT_EQ(app.branch_input().text_size(), 12.5);
  EXPECT_EQ(app.path_input().id(), "git.repository-path");
  EXPECT_EQ(app.path_input().label(), "Repository path");
  EXPECT_EQ(static_cast<int>(app.path_input().kind()), 6);
  EXPECT_EQ(app.path_input().placeholder(), "/path/to/repository");
  EXPECT_EQ(app.path_input().text_size(), 14);
}

TEST(AppState, EnvironmentChoosesScreenPaneAndLayout) {
  CleanEnvironment clean;
  // GIT_CLIENT_SPLIT set to an empty string still chooses the split layout, so being present is
  // enough; this also marks the settings as forced.
  ScopedEnv env(
      {{"GIT_CLIENT_SCREEN", "history"}, {"GIT_CLIENT_FLAP_OPEN", "1"}, {"GIT_CLIENT_SPLIT", ""}});
  GitClientApp app(sample_snapshot());
  EXPECT_EQ(app.screen(), Screen::History);
  EXPECT_EQ(app.flap().forced, varo_ui::FlapForce::Open);
  EXPECT_EQ(app.view_settings().diff_layout, DiffLayout::Split);
  EXPECT_TRUE(app.settings_forced());
}

TEST(AppState, NavigationPaneFollowsWidthScreenAndOverride) {
  CleanEnvironment clean;
  struct Case {
    std::optional<std::string> flap;
    double width;
    Screen screen;
    bool open;
  };
  // With no override, Changes keeps the pane open at 1280 and closes it at 759. History at 760 and
  // Branches at 680 keep it open. With an override, "0" and "" close the pane and "1" and "yes"
  // open it in the cases listed, whatever the width.
  const std::vector<Case> cases = {
      {std::nullopt, 1280, Screen::Changes, true}, {std::nullopt, 759, Screen::Changes, false},
      {std::nullopt, 760, Screen::History, true},  {std::nullopt, 680, Screen::Branches, true},
      {"0", 680, Screen::Changes, false},          {"1", 680, Screen::Changes, true},
      {"", 400, Screen::History, false},           {"yes", 300, Screen::History, true},
  };
  for (const auto& c : cases) {
    ScopedEnv env("GIT_CLIENT_FLAP_OPEN", c.flap);
    GitClientApp app(sample_snapshot());
    app.set_screen(c.screen);
    app.layout({0, 0, c.width, 800});
    EXPECT_EQ(app.navigation_open(), c.open) << c.flap.value_or("<unset>") << " " << c.width;
    // The first layout sets the pane outright, so position is exactly 0 or 1 and no animation
    // frame is pending.
    EXPECT_EQ(app.flap().position, c.open ? 1.0 : 0.0);
    EXPECT_FALSE(app.needs_redraw());
  }
}

TEST(AppState, PaneAnimationAsksForFrames) {
  CleanEnvironment clean;
  GitClientApp app(sample_snapshot());
  app.layout({0, 0, 1280, 800});
  EXPECT_FALSE(app.needs_redraw());
  // Narrowing from 1280 to 600 after a first layout closes the pane by animation, which asks for
  // more frames.
  app.layout({0, 0, 600, 800});
  EXPECT_TRUE(app.needs_redraw());
}

TEST(AppState, ReloadSelectsTheFirstNonEmptyListAfterOutsideChanges) {
  CleanEnvironment clean;
  testing::TempRepo repo;
  repo.commit_file("a.txt", "a\n", "one");
  auto app = build_application_at(repo.str());
  // A clean repository lists no files, so nothing is selected at first.
  EXPECT_FALSE(app->selected_change());

  repo.write("a.txt", "changed\n");
  repo.git({"add", "a.txt"});
  app->reload();
  // A reload moves the selection to the first non-empty list: Staged once a.txt is added, then
  // Unstaged once the reset moves it back.
  EXPECT_EQ(app->selected_change(), (SelectedChange{ChangeArea::Staged, 0}));

  repo.git({"reset", "-q"});
  app->reload();
  EXPECT_EQ(app->selected_change(), (SelectedChange{ChangeArea::Unstaged, 0}));
}

TEST(AppState, ReloadAfterTheHistoryShrinksResetsTheSelectedCommit) {
  CleanEnvironment clean;
  testing::TempRepo repo;
  // Commits are listed newest first, so index 3 is c0.
  for (int i = 0; i < 4; ++i) repo.commit_file("f.txt", std::to_string(i), "c" + std::to_string(i));
  auto app = build_application_at(repo.str());
  app->select_commit(3);
  app->set_diff_scroll(40);
  ASSERT_EQ(app->selected_commit(), 3u);
  app->reload();
  // Reloading with the history unchanged keeps commit 3 selected but returns the diff scroll to 0.
  EXPECT_EQ(app->selected_commit(), 3u);
  EXPECT_EQ(app->diff_scroll(), 0);

  repo.git({"reset", "-q", "--hard", "HEAD~2"});
  app->reload();
  EXPECT_EQ(app->snapshot().commits.size(), 2u);
  // After resetting two commits away only c1 and c0 remain, so c0 moves from index 3 to index 1.
  EXPECT_EQ(app->selected_commit(), 1u);  // the same commit, now second

  app->select_commit(0);
  repo.git({"reset", "-q", "--hard", "HEAD~1"});
  app->reload();
  // The selected c1 is reset away, leaving only c0, and the selection lands on index 0.
  EXPECT_EQ(app->selected_commit(), 0u);
}

// A refresh that shows nothing new for the selected file leaves the user where they were; one
// that changes the file's diff drops a discard armed for the old one.
TEST(AppState, ARefreshKeepsTheSelectedFileItsScrollAndArmedDiscard) {
  CleanEnvironment clean;
  testing::TempRepo repo;
  for (const char* name : {"0.txt", "a.txt", "b.txt"}) repo.commit_file(name, "x\n", name);
  repo.write("a.txt", "a changed\n");
  repo.write("b.txt", "b changed\n");
  auto app = build_application_at(repo.str());
  // Unstaged lists a.txt at 0 and b.txt at 1, and index 1 selects b.txt.
  app->select_change(SelectedChange{ChangeArea::Unstaged, 1});
  app->set_diff_scroll(30);
  app->arm_confirmation(PendingConfirmation::discard_file());

  repo.write("0.txt", "listed before b.txt now\n");
  app->reload();
  ASSERT_EQ(app->snapshot().unstaged.size(), 3u);
  // Changing 0.txt puts it first and pushes b.txt to index 2; the selection follows the file, and
  // because b.txt's diff is unchanged the scroll and the armed discard stay.
  EXPECT_EQ(app->selected_change(), (SelectedChange{ChangeArea::Unstaged, 2}));
  EXPECT_EQ(app->diff_scroll(), 30);
  EXPECT_EQ(app->pending_confirmation(), PendingConfirmation::discard_file());

  repo.write("b.txt", "b changed again\n");
  app->reload();
  // Changing b.txt's own diff keeps it selected but returns the scroll to 0 and disarms the
  // discard.
  EXPECT_EQ(app->selected_change(), (SelectedChange{ChangeArea::Unstaged, 2}));
  EXPECT_EQ(app->diff_scroll(), 0);
  EXPECT_EQ(app->pending_confirmation(), PendingConfirmation::none());

  repo.git({"checkout", "--", "b.txt"});
  app->reload();
  // Restored, b.txt leaves the list, which now holds 0.txt and a.txt, and the selection lands on
  // index 0.
  EXPECT_EQ(app->selected_change(), (SelectedChange{ChangeArea::Unstaged, 0}));
}

// F5, Ctrl+R and the window regaining focus show what other programs did meanwhile.
TEST(AppState, RefreshKeysAndRegainedFocusShowOutsideChanges) {
  CleanEnvironment clean;
  testing::TempRepo repo;
  repo.commit_file("a.txt", "a\n", "one");
  auto harness = varo_ui::FrameHarness::new_with_theme(varo_ui::state::State::create(),
                                                       build_application_at(repo.str()), 1280, 800,
                                                       varo_ui::Theme::dark());
  auto& app = static_cast<GitClientApp&>(harness.root());
  harness.render();
  // Before each of these events a new untracked file is written, so the untracked count rising by
  // one per event shows that each event reloaded.
  const varo_ui::Event refreshes[] = {
      varo_ui::KeyPressed{varo_ui::Key::F5},
      varo_ui::KeyPressed{varo_ui::Key::Character, U'r', {.ctrl = true}},
      varo_ui::WindowFocusChanged{true},
  };
  int n = 0;
  for (const auto& event : refreshes) {
    const std::string name = "outside" + std::to_string(++n) + ".txt";
    repo.write(name, "x\n");
    harness.send(event);
    ASSERT_EQ(app.snapshot().untracked.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(app.snapshot().untracked.back().path, name);
  }
  repo.write("unseen.txt", "x\n");
  // Losing focus and a plain r without Ctrl do not reload: unseen.txt stays unlisted, and the
  // count stays at three.
  harness.send(varo_ui::WindowFocusChanged{false});
  harness.send(varo_ui::KeyPressed{varo_ui::Key::Character, U'r'});
  EXPECT_EQ(app.snapshot().untracked.size(), 3u);
}

TEST(AppState, ReloadKeepsEverythingWhenTheRepositoryIsGone) {
  CleanEnvironment clean;
  auto repo = std::make_unique<testing::TempRepo>();
  repo->commit_file("a.txt", "a\n", "one");
  auto app = build_application_at(repo->str());
  const auto before = app->snapshot();
  // Deleting the temporary repository before the reload: the previous snapshot stays and no
  // message appears.
  repo.reset();
  app->reload();
  EXPECT_EQ(app->snapshot(), before);
  EXPECT_FALSE(app->status_message());
}

TEST(AppState, OpenRepositoryTrimsAndReportsFailures) {
  CleanEnvironment clean;
  testing::TempDir empty;
  auto app = build_application_at(empty.str());
  ASSERT_TRUE(app->no_repository());

  // Leading spaces and a trailing space and tab are trimmed, as the message shows the bare path.
  app->path_input().set_text("  " + empty.str() + "/nothing \t");
  app->open_repository();
  EXPECT_EQ(app->status_message(), "No git repository at " + empty.str() + "/nothing");
  EXPECT_TRUE(app->no_repository());

  auto repo = app_testing::repo_with_changes();
  app->set_screen(Screen::History);
  app->set_focus(FocusedInput::RepositoryPath);
  app->path_input().set_text("  " + repo.str() + "  ");
  app->open_repository();
  EXPECT_FALSE(app->no_repository());
  EXPECT_FALSE(app->status_message());
  // A successful open returns to the Changes screen and takes the focus away from the path field.
  EXPECT_EQ(app->screen(), Screen::Changes);
  EXPECT_EQ(app->focus(), FocusedInput::None);
  EXPECT_FALSE(app->path_input().focused());
  EXPECT_EQ(app->snapshot().staged.size(), 1u);
  ASSERT_TRUE(app->repository_path());

  // A failed open keeps the repository that is open.
  app->path_input().set_text(empty.str());
  app->open_repository();
  EXPECT_EQ(app->status_message(), "No git repository at " + empty.str());
  EXPECT_EQ(app->snapshot().staged.size(), 1u);

  // Blank text does nothing.
  app->set_status_message(std::nullopt);
  app->path_input().set_text("   ");
  app->open_repository();
  EXPECT_FALSE(app->status_message());
}

TEST(AppState, TheEmptyStateOpensATypedPath) {
  CleanEnvironment clean;
  testing::TempDir empty;
  auto repo = app_testing::repo_with_changes();
  auto harness = varo_ui::FrameHarness::new_with_theme(varo_ui::state::State::create(),
                                                       build_application_at(empty.str()), 680, 860,
                                                       varo_ui::Theme::dark());
  auto& app = static_cast<GitClientApp&>(harness.root());
  ASSERT_TRUE(app.no_repository());
  auto frame = harness.render();
  EXPECT_EQ(frame.width(), 680);

  const auto field = app.path_input().last_rect();
  ASSERT_FALSE(field.empty());
  harness.send(varo_ui::PointerPressed{{field.x0 + 5, field.y0 + 5}});
  EXPECT_EQ(app.focus(), FocusedInput::RepositoryPath);
  app.path_input().set_text(empty.str());
  harness.send(varo_ui::KeyPressed{varo_ui::Key::Enter});
  EXPECT_EQ(app.status_message(), "No git repository at " + empty.str());
  harness.render();

  app.path_input().set_text(repo.str());
  const auto button = app.open_button_rect();
  harness.send(varo_ui::PointerPressed{{button.x0 + 2, button.y0 + 2}});
  EXPECT_FALSE(app.no_repository());
  EXPECT_EQ(app.snapshot().staged.size(), 1u);
  EXPECT_FALSE(app.status_message());
}

TEST(AppState, SwitchingScreensDropsAnArmedConfirmationAndTheFocus) {
  CleanEnvironment clean;
  GitClientApp app(sample_snapshot());
  app.arm_confirmation(PendingConfirmation::discard_hunk(2));
  app.set_focus(FocusedInput::CommitMessage);
  EXPECT_TRUE(app.commit_input().focused());
  app.set_screen(Screen::History);
  EXPECT_EQ(app.pending_confirmation(), PendingConfirmation::none());
  EXPECT_EQ(app.focus(), FocusedInput::None);
  EXPECT_FALSE(app.commit_input().focused());
}

TEST(AppState, AFocusedInputAsksForCaretFrames) {
  CleanEnvironment clean;
  GitClientApp app(sample_snapshot());
  EXPECT_FALSE(app.redraw_after());
  app.set_focus(FocusedInput::BranchName);
  EXPECT_TRUE(app.redraw_after());
  app.set_focus(FocusedInput::None);
  EXPECT_FALSE(app.redraw_after());
}

TEST(AppState, FocusMovesBetweenInputs) {
  CleanEnvironment clean;
  GitClientApp app(sample_snapshot());
  app.set_focus(FocusedInput::BranchName);
  EXPECT_TRUE(app.branch_input().focused());
  EXPECT_FALSE(app.commit_input().focused());
  app.set_focus(FocusedInput::RepositoryPath);
  EXPECT_TRUE(app.path_input().focused());
  EXPECT_FALSE(app.branch_input().focused());
  app.set_focus(FocusedInput::None);
  EXPECT_FALSE(app.path_input().focused());
}

TEST(AppState, FinishOperationShowsTheSentenceOrTheContextWithItsCause) {
  CleanEnvironment clean;
  auto repo = app_testing::repo_with_changes();
  auto app = build_application_at(repo.str());
  // With no sentence of its own, the message joins the outermost context to the deepest cause and
  // skips the middle layer, giving "git add x: deep cause". tell replaces that with its own
  // sentence.
  app->finish_operation(fail(Error::wrap("git add x", Error::wrap("middle", Error("deep cause")))));
  EXPECT_EQ(app->status_message(), "git add x: deep cause");
  app->finish_operation(
      fail(Error::wrap("git add x", Error("deep cause")).tell("Cannot stage x: it is gone")));
  EXPECT_EQ(app->status_message(), "Cannot stage x: it is gone");
  // After staging outside the app, the snapshot still shows 1 staged file until a successful
  // finish_operation clears the message and shows all 3.
  repo.git({"add", "."});
  EXPECT_EQ(app->snapshot().staged.size(), 1u);
  app->finish_operation({});
  EXPECT_FALSE(app->status_message());
  EXPECT_EQ(app->snapshot().staged.size(), 3u);
}

TEST(AppState, FirstSynchronisationLoadsThenWritesAllSettings) {
  CleanEnvironment clean;
  auto store = varo_ui::persist::DocumentStore::in_memory();
  // The store holds only two of the four settings. The first update reads those, defaults the
  // other two, and writes all four back.
  store.set("settings", {{"diff_layout", "split"}, {"wrap_lines", true}});
  GitClientApp app(sample_snapshot());
  app.update(store);
  EXPECT_EQ(app.view_settings(), (ViewSettings{DiffLayout::Split, false, true, true}));
  EXPECT_EQ(*store.get("settings"), (nlohmann::json{{"diff_layout", "split"},
                                                    {"show_whitespace", false},
                                                    {"syntax_highlight", true},
                                                    {"wrap_lines", true}}));
  EXPECT_TRUE(app.settings_synchronised());

  // Later frames adopt what the store says, whoever wrote it.
  store.map_mut("settings")["syntax_highlight"] = false;
  app.update(store);
  EXPECT_FALSE(app.view_settings().syntax_highlight);
  // A settings value that is not a map reads as all defaults.
  store.set("settings", "not a map");
  app.update(store);
  EXPECT_EQ(app.view_settings(), ViewSettings{});
}

TEST(AppState, AStoreFileWithWrongMemberTypesReadsAsDefaults) {
  CleanEnvironment clean;
  testing::TempDir dir;
  const auto file = dir.path() / "store.json";
  {
    std::ofstream out(file);
    // Every member has the wrong type (an array, a string, null, a number), so each reads as its
    // default, and the flush writes the defaults with proper types.
    out << R"({"settings":{"diff_layout":["split"],"show_whitespace":"yes",)"
        << R"("syntax_highlight":null,"wrap_lines":1},"other":{"kept":true}})";
  }
  auto store = varo_ui::persist::DocumentStore::open_file(file);
  GitClientApp app(sample_snapshot());
  app.update(store);
  EXPECT_EQ(app.view_settings(), ViewSettings{});
  ASSERT_TRUE(store.flush());
  std::ifstream in(file);
  auto written = nlohmann::json::parse(in);
  EXPECT_EQ(written["settings"], (nlohmann::json{{"diff_layout", "unified"},
                                                 {"show_whitespace", false},
                                                 {"syntax_highlight", true},
                                                 {"wrap_lines", false}}));
  // The first write holds the settings alone: nothing else of an unreadable document is kept.
  EXPECT_FALSE(written.contains("other"));
}

TEST(AppState, SplitFromTheEnvironmentOverwritesTheStoreOnTheFirstFrame) {
  CleanEnvironment clean;
  ScopedEnv env("GIT_CLIENT_SPLIT", "");
  auto store = varo_ui::persist::DocumentStore::in_memory();
  // The stored show_whitespace and wrap_lines are true, yet the first frame writes false for both
  // along with split, because the environment's layout replaces the whole stored document.
  store.set("settings", {{"diff_layout", "unified"},
                         {"show_whitespace", true},
                         {"syntax_highlight", false},
                         {"wrap_lines", true}});
  GitClientApp app(sample_snapshot());
  app.update(store);
  EXPECT_EQ(*store.get("settings"), (nlohmann::json{{"diff_layout", "split"},
                                                    {"show_whitespace", false},
                                                    {"syntax_highlight", true},
                                                    {"wrap_lines", false}}));
  EXPECT_EQ(app.view_settings(), (ViewSettings{DiffLayout::Split, false, true, false}));
}

TEST(AppState, AViewActionDispatchedFromAControlReachesTheStore) {
  CleanEnvironment clean;
  auto store = varo_ui::persist::DocumentStore::in_memory();
  varo_ui::app::App handle("org.varo.gitclient");
  register_view_action_handler(handle.action_registry_mut());
  GitClientApp app(sample_snapshot());
  app.update(store);
  // Pointing the host at handle's registry, where the view action handler was registered, lets
  // dispatched actions reach it.
  app.action_host().registry = &handle.action_registry();

  using varo_ui::action_host::ActionHost;
  // Encodes the action and dispatches it by name through the app's action host; an encoding
  // failure is dispatched as an invalid-arguments error instead.
  auto send = [&](const GitClientAction& action) {
    auto encoded = encode_action(action);
    return ActionHost::dispatch_with_context(
        "git_client.action",
        encoded ? varo_actions::ActionResult<varo_actions::EncodedAction>(*encoded)
                : std::unexpected(varo_actions::ActionError::invalid_arguments(encoded.error())),
        app.action_host(), {});
  };
  // Three layout changes in a row: after the next update the last one, split, must show in both
  // the view settings and the store.
  send(view_action::SetDiffLayout{"split"});
  send(view_action::SetDiffLayout{"unified"});
  send(view_action::SetDiffLayout{"split"});
  app.update(store);
  EXPECT_EQ(app.view_settings().diff_layout, DiffLayout::Split);
  EXPECT_EQ((*store.get("settings"))["diff_layout"], "split");
}

}  // namespace
}  // namespace git_client
