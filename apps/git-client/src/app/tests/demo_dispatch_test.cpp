/*
 * Drives a GitClientApp built on the demonstration snapshot, with no repository behind it, through
 * dispatched operation JSON. Refused requests must leave the snapshot equal to a copy taken
 * beforehand; staging and unstaging move files between the staged, unstaged and untracked lists in
 * memory; Commit fabricates a commit whose id follows the history size. Branch and stash requests
 * report handled but change nothing, while Pull and Push adjust the ahead and behind counts.
 */
#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "screenshots/sample_repository.hpp"

namespace git_client {
namespace {

using app_testing::CleanEnvironment;
using app_testing::dispatch;
using app_testing::failure_of;
using varo_actions::DispatchResult;

// Control type passed to dispatch for every request here.
constexpr std::uint8_t kMutation = 1;

// Keeps list order so tests can check where a moved file lands.
std::vector<std::string> paths(const std::vector<ChangedFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.path);
  return out;
}

TEST(DemoDispatch, RefusalsOfTheDemonstrationRepository) {
  CleanEnvironment clean;
  GitClientApp app(sample_snapshot());
  const auto before = app.snapshot();
  // Each pair is a request and its expected failure: discards of changed files are refused
  // outright, discards of paths without worktree changes (src/render/scene.rs is staged only) get
  // a different message, a one-space branch name counts as empty, and staging a file outside the
  // unstaged list fails.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"DiscardFile":{"path":"src/app.rs"}})",
       "discard is unavailable in the demonstration repository"},
      {R"({"DiscardFile":{"path":"docs/rendering.md"}})",
       "discard is unavailable in the demonstration repository"},
      {R"({"DiscardFile":{"path":"src/nowhere.rs"}})", "file has no worktree changes"},
      {R"({"DiscardFile":{"path":"src/render/scene.rs"}})", "file has no worktree changes"},
      {R"({"CreateBranch":{"name":"topic"}})", "branch creation requires a real repository"},
      {R"({"CreateBranch":{"name":" "}})", "branch name cannot be empty"},
      {R"({"SaveStash":{"message":"wip"}})", "stashing requires a real repository"},
      {R"({"PopStash":{"index":0}})", "stashing requires a real repository"},
      {R"({"DropStash":{"index":0}})", "stashing requires a real repository"},
      {R"({"CreateTag":{"name":"v1","target":"HEAD","message":""}})",
       "tagging requires a real repository"},
      {R"({"DeleteTag":{"name":"v1"}})", "tagging requires a real repository"},
      {R"({"StageFile":{"path":"src/render/scene.rs"}})", "file is no longer unstaged"},
  };
  for (const auto& [json, message] : cases) {
    EXPECT_EQ(failure_of(dispatch(app, kMutation, json)), message) << json;
  }
  EXPECT_EQ(app.snapshot(), before);
  // Remote jobs go through dispatch_lifecycle with an operation id; without a repository it fails
  // at once and the app never becomes busy.
  varo_actions::OperationId id{};
  EXPECT_EQ(failure_of(app.dispatch_lifecycle(kMutation, "git_client.operation",
                                              R"({"Fetch":{"remote":"origin"}})", id)),
            "remote operation requires a repository");
  EXPECT_FALSE(app.busy());
}

TEST(DemoDispatch, FilesMoveBetweenTheListsInMemory) {
  CleanEnvironment clean;
  GitClientApp app(sample_snapshot());
  // The sample starts with 3 staged, 3 unstaged and 2 untracked files, 8 in all, which the
  // StageAll and UnstageAll checks rely on.
  ASSERT_EQ(app.snapshot().staged.size(), 3u);
  ASSERT_EQ(app.snapshot().unstaged.size(), 3u);
  ASSERT_EQ(app.snapshot().untracked.size(), 2u);

  // Staging an untracked file appends it to the staged list as Added and gives it a staged diff.
  EXPECT_EQ(dispatch(app, kMutation, R"({"StageFile":{"path":"docs/rendering.md"}})"),
            DispatchResult::handled());
  EXPECT_EQ(app.snapshot().untracked.size(), 1u);
  ASSERT_EQ(app.snapshot().staged.size(), 4u);
  const auto& moved = app.snapshot().staged.back();
  EXPECT_EQ(moved.path, "docs/rendering.md");
  EXPECT_EQ(moved.area, ChangeArea::Staged);
  EXPECT_EQ(moved.kind, ChangeKind::Added);
  EXPECT_TRUE(app.snapshot().find_diff({"docs/rendering.md", true}));

  EXPECT_EQ(dispatch(app, kMutation, R"({"UnstageFile":{"path":"docs/rendering.md"}})"),
            DispatchResult::handled());
  // Unstaging puts it back at the end of the untracked list as Untracked, after blur.wgsl.
  EXPECT_EQ(paths(app.snapshot().untracked),
            (std::vector<std::string>{"src/render/shaders/blur.wgsl", "docs/rendering.md"}));
  EXPECT_EQ(app.snapshot().untracked.back().kind, ChangeKind::Untracked);

  // A staged tracked file unstages to the end of the unstaged list as Modified.
  EXPECT_EQ(dispatch(app, kMutation, R"({"UnstageFile":{"path":"src/render/scene.rs"}})"),
            DispatchResult::handled());
  EXPECT_EQ(app.snapshot().unstaged.back().path, "src/render/scene.rs");
  EXPECT_EQ(app.snapshot().unstaged.back().kind, ChangeKind::Modified);

  // After StageAll all 8 files are staged and the selection moves to the first staged entry.
  EXPECT_EQ(dispatch(app, kMutation, R"("StageAll")"), DispatchResult::handled());
  EXPECT_EQ(app.snapshot().staged.size(), 8u);
  EXPECT_TRUE(app.snapshot().unstaged.empty());
  EXPECT_TRUE(app.snapshot().untracked.empty());
  EXPECT_EQ(app.selected_change(), (SelectedChange{ChangeArea::Staged, 0}));

  EXPECT_EQ(dispatch(app, kMutation, R"("UnstageAll")"), DispatchResult::handled());
  EXPECT_TRUE(app.snapshot().staged.empty());
  EXPECT_EQ(app.snapshot().unstaged.size() + app.snapshot().untracked.size(), 8u);
  // The diff table ends with as many entries as the sample's, so the round trips leave no extra
  // diffs.
  EXPECT_EQ(app.snapshot().diffs.size(), sample_snapshot().diffs.size());
}

TEST(DemoDispatch, CommitMakesASyntheticCommit) {
  CleanEnvironment clean;
  GitClientApp app(sample_snapshot());
  const auto previous = app.snapshot().commits.front();
  ASSERT_EQ(app.snapshot().commits.size(), 8u);
  // Focus is placed on the commit message to check that committing clears it.
  app.set_focus(FocusedInput::CommitMessage);
  // The surrounding spaces are trimmed from the summary.
  EXPECT_EQ(dispatch(app, kMutation, R"({"Commit":{"message":"  Tidy the scene  "}})"),
            DispatchResult::handled());
  const auto& made = app.snapshot().commits.front();
  EXPECT_EQ(made.id, "19c8");  // 8 × 503 + 2576
  EXPECT_EQ(made.summary, "Tidy the scene");
  EXPECT_EQ(made.parents, std::vector<std::string>{previous.id});
  EXPECT_EQ(made.author_name, app.snapshot().user_name);
  EXPECT_EQ(made.author_email, app.snapshot().user_email);
  EXPECT_EQ(made.relative_time, "just now");
  // The new commit takes the Head label, and no Head label is left on the previous commit.
  EXPECT_EQ(made.refs, (std::vector<RefLabel>{{"HEAD", RefKind::Head}}));
  // The commit time must be later than this fixed timestamp.
  EXPECT_GT(made.time, 1719750000);
  for (const auto& label : app.snapshot().commits[1].refs) EXPECT_NE(label.kind, RefKind::Head);
  EXPECT_EQ(app.snapshot().commits.size(), 9u);
  // The history layout is rebuilt to cover the new row.
  EXPECT_EQ(app.history_layout().lane_of_row.size(), 9u);
  EXPECT_TRUE(app.snapshot().staged.empty());
  EXPECT_EQ(app.commit_input().text(), "");
  EXPECT_EQ(app.focus(), FocusedInput::None);
  EXPECT_EQ(app.screen(), Screen::History);
  EXPECT_EQ(app.selected_commit(), 0u);

  // Committing again with nothing staged fails; staging src/app.rs lets it through, with the
  // previous synthetic commit as parent.
  EXPECT_EQ(failure_of(dispatch(app, kMutation, R"({"Commit":{"message":"again"}})")),
            "there are no staged changes to commit");
  EXPECT_EQ(dispatch(app, kMutation, R"({"StageFile":{"path":"src/app.rs"}})"),
            DispatchResult::handled());
  EXPECT_EQ(dispatch(app, kMutation, R"({"Commit":{"message":"again"}})"),
            DispatchResult::handled());
  EXPECT_EQ(app.snapshot().commits.front().id, "1bbf");  // 9 × 503 + 2576
  EXPECT_EQ(app.snapshot().commits.front().parents, std::vector<std::string>{"19c8"});
}

TEST(DemoDispatch, SyntheticIdentifiersFollowTheHistorySize) {
  CleanEnvironment clean;
  // The id is the commit count times 503 plus 2576, in lowercase hex: 0 commits give 2576, hex
  // a10, and 20 give 12636, hex 315c.
  const std::vector<std::pair<std::size_t, std::string>> cases = {{0, "a10"}, {20, "315c"}};
  for (const auto& [count, id] : cases) {
    RepoSnapshot snapshot;
    // One staged file is needed, otherwise Commit fails with no staged changes.
    snapshot.staged.push_back({"f.txt", std::nullopt, 1, 0, ChangeArea::Staged, ChangeKind::Added,
                               std::nullopt, std::nullopt});
    // Builds a chain where each commit's parent is the next entry and the last entry has no
    // parent.
    for (std::size_t i = 0; i < count; ++i) {
      CommitInfo c;
      c.id = "c" + std::to_string(i);
      if (i + 1 < count) c.parents.push_back("c" + std::to_string(i + 1));
      snapshot.commits.push_back(c);
    }
    GitClientApp app(snapshot);
    EXPECT_EQ(dispatch(app, kMutation, R"({"Commit":{"message":"m"}})"), DispatchResult::handled());
    EXPECT_EQ(app.snapshot().commits.front().id, id);
    // With an empty history the synthetic commit has no parent; otherwise its parent list is
    // non-empty.
    EXPECT_EQ(app.snapshot().commits.front().parents.empty(), count == 0);
  }
}

TEST(DemoDispatch, BranchRequestsDoNothingAndRemoteButtonsAdjustCounts) {
  CleanEnvironment clean;
  GitClientApp app(sample_snapshot());
  const auto before = app.snapshot();
  // Checkout, branch deletion and stash apply report handled yet leave the snapshot equal to the
  // copy.
  EXPECT_EQ(dispatch(app, kMutation, R"({"CheckoutBranch":{"name":"fix/scene-leak"}})"),
            DispatchResult::handled());
  EXPECT_EQ(dispatch(app, kMutation, R"({"DeleteBranch":{"name":"fix/scene-leak"}})"),
            DispatchResult::handled());
  EXPECT_EQ(dispatch(app, kMutation, R"({"ApplyStash":{"index":1}})"), DispatchResult::handled());
  EXPECT_EQ(app.snapshot(), before);

  // Fetch alone changes nothing; after Pull and then Push, main shows 0 ahead and 0 behind, the
  // second branch reads 4 ahead, and no remote job is left running.
  app.remote_button(RemoteJobKind::Fetch);
  EXPECT_EQ(app.snapshot(), before);
  app.remote_button(RemoteJobKind::Pull);
  app.remote_button(RemoteJobKind::Push);
  const auto& main = app.snapshot().branches.front();
  EXPECT_EQ(main.name, "main");
  EXPECT_EQ(main.ahead, 0u);
  EXPECT_EQ(main.behind, 0u);
  EXPECT_EQ(app.snapshot().branches[1].ahead, 4u);
  EXPECT_FALSE(app.busy());
}

}  // namespace
}  // namespace git_client
