/*
 * Tests the Git client's action dispatch against temporary repositories. Each test builds an
 * application on a repository and sends encoded operations through the `dispatch` helper or
 * `dispatch_lifecycle`. It then checks the returned DispatchResult, the app's state, and the
 * repository as the git command line reports it. The first test pins down the order in which bad
 * requests are refused and shows that refusals change nothing; later tests cover navigation, index
 * edits, commits, branches, stashes and tags. Remote operations run as background jobs, so those
 * tests hold a job open with a Gate or poll it until it reports Completed or Failed.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/build_application.hpp"
#include "app_test_support.hpp"

namespace git_client {
namespace {

using app_testing::CleanEnvironment;
using app_testing::dispatch;
using app_testing::failure_of;
using varo_actions::DispatchResult;
using varo_actions::JobUpdate;

// Type bytes sent with each operation. The refusal cases show 0, and 7 paired with a Commit,
// failing with a kind mismatch. The OpenCommit navigation test still succeeds when sent with 200.
constexpr std::uint8_t kNone = 0;
constexpr std::uint8_t kMutation = 1;
constexpr std::uint8_t kNavigation = 2;
// The exact failure text a mutation gets while a remote job runs, whatever its payload, even one
// that is not JSON.
const std::string kBusy = "Wait for the current remote operation to finish.";

// Returns git's raw output for `args` run inside `repo`; used to list file names, such as the
// staged set.
std::string names(const testing::TempRepo& repo, std::vector<std::string> args) {
  return repo.git(args);
}

// One expected refusal: the type byte, the raw payload, and the text the error message must start
// with. An empty `message` means a JSON parse error is expected instead.
struct Refusal {
  std::uint8_t type;
  std::string json;
  std::string message;
};

// Every case must fail with kind varo.invalid_arguments. The order of the list follows the checks:
// payload parsing, then type byte against operation, then the refusal of remote operations here,
// then checks against the current snapshot. A Pull sent as navigation gets the kind mismatch and
// not the remote refusal, which shows that the kind check comes first.
TEST(Dispatch, RefusalsInTheOrderOfTheChecks) {
  CleanEnvironment clean;
  auto repo = app_testing::repo_with_changes();
  auto app = build_application_at(repo.str());
  // Several cases pin down exact matching. Area names are lowercase only, so `Staged` is unknown.
  // Paths compare case-sensitively, so `B.txt` is not `b.txt`. A whitespace-only message or branch
  // name counts as empty, and `index` must be a JSON number, not a string.
  const std::vector<Refusal> cases = {
      {kMutation, "not json", ""},
      {kMutation, R"("Stage")", "unknown variant `Stage`"},
      {kMutation, R"({"ApplyStash":{"index":"3"}})",
       "invalid type for field `index`: string, expected an unsigned 64-bit integer"},
      {kNone, R"("ShowHistory")", "operation kind does not match Git operation"},
      {kNone, R"("StageAll")", "operation kind does not match Git operation"},
      {kMutation, R"("ShowHistory")", "operation kind does not match Git operation"},
      {kMutation, R"({"OpenCommit":{"id":"x"}})", "operation kind does not match Git operation"},
      {kNavigation, R"("StageAll")", "operation kind does not match Git operation"},
      {7, R"({"Commit":{"message":"m"}})", "operation kind does not match Git operation"},
      {kMutation, R"({"Fetch":{"remote":"origin"}})",
       "remote operations require lifecycle-aware action dispatch"},
      {kMutation, R"({"Push":{"remote":""}})",
       "remote operations require lifecycle-aware action dispatch"},
      {kNavigation, R"({"Pull":{"remote":"origin"}})",
       "operation kind does not match Git operation"},
      {kNavigation, R"({"OpenChange":{"area":"Staged","path":"a.txt"}})", "unknown change area"},
      {kNavigation, R"({"OpenChange":{"area":"unstaged","path":"a.txt"}})",
       "changed file no longer exists"},
      {kNavigation, R"({"OpenCommit":{"id":"0000000"}})",
       "commit is outside the current history window"},
      {kMutation, R"({"StageFile":{"path":"a.txt"}})", "file is no longer unstaged"},
      {kMutation, R"({"StageFile":{"path":"B.txt"}})", "file is no longer unstaged"},
      {kMutation, R"({"UnstageFile":{"path":"b.txt"}})", "file is no longer staged"},
      {kMutation, R"({"DiscardFile":{"path":"a.txt"}})", "file has no worktree changes"},
      {kMutation, R"({"Commit":{"message":" \n\t "}})", "commit message cannot be empty"},
      {kMutation, R"({"CreateBranch":{"name":"  "}})", "branch name cannot be empty"},
  };
  // Taken before the loop so the later comparison proves that no refusal refreshed or altered the
  // snapshot.
  const auto before = app->snapshot();
  for (const auto& c : cases) {
    auto result = dispatch(*app, c.type, c.json);
    ASSERT_EQ(result.kind, DispatchResult::Kind::Failed) << c.json;
    EXPECT_EQ(result.error->kind, "varo.invalid_arguments");
    // An empty expected text stands for a payload that is not JSON; only the presence of
    // `parse_error` is checked, not the parser's wording.
    if (c.message.empty()) {
      EXPECT_NE(result.error->message.find("parse_error"), std::string::npos);
    } else {
      // rfind from position 0 returns 0 only when the message starts with the expected text, so
      // details after that prefix still pass.
      EXPECT_EQ(result.error->message.rfind(c.message, 0), 0u)
          << c.json << " -> " << result.error->message;
    }
  }
  // Refusals also set no status message, keep the Changes screen and leave the commit box empty.
  EXPECT_EQ(app->snapshot(), before);
  EXPECT_FALSE(app->status_message());
  EXPECT_EQ(app->screen(), Screen::Changes);
  EXPECT_EQ(app->commit_input().text(), "");

  // Only `git_client.operation` belongs to this app. Another action name returns NotMine rather
  // than Failed, on both the plain and the lifecycle entry points.
  EXPECT_EQ(app->dispatch_operation(kMutation, "git_client.action", R"("StageAll")").kind,
            DispatchResult::Kind::NotMine);
  EXPECT_EQ(app->dispatch_lifecycle(kMutation, "other", "", {}).kind,
            DispatchResult::Kind::NotMine);
}

// With nothing staged and an empty message, the staged-changes refusal is the one reported, so
// that check runs before the message check.
TEST(Dispatch, TheStagedCheckComesBeforeTheMessageCheck) {
  CleanEnvironment clean;
  testing::TempRepo repo;
  repo.commit_file("a.txt", "a\n", "one");
  auto app = build_application_at(repo.str());
  EXPECT_EQ(failure_of(dispatch(*app, kMutation, R"({"Commit":{"message":""}})")),
            "there are no staged changes to commit");
}

TEST(Dispatch, NavigationSelectsWithoutTouchingTheRepository) {
  CleanEnvironment clean;
  auto repo = app_testing::repo_with_changes();
  auto app = build_application_at(repo.str());
  // Set to a nonzero value first, so the reset to 0 done by OpenChange can be seen.
  app->set_diff_scroll(30);
  EXPECT_EQ(dispatch(*app, kNavigation, R"("ShowBranches")"), DispatchResult::handled());
  EXPECT_EQ(app->screen(), Screen::Branches);
  EXPECT_EQ(dispatch(*app, kNavigation, R"({"OpenChange":{"area":"untracked","path":"new.txt"}})"),
            DispatchResult::handled());
  EXPECT_EQ(app->screen(), Screen::Changes);
  // new.txt is the only untracked file, so the selection is the Untracked area at index 0.
  EXPECT_EQ(app->selected_change(), (SelectedChange{ChangeArea::Untracked, 0}));
  EXPECT_EQ(app->diff_scroll(), 0);

  // The newest commit's full id from the snapshot; only the full id selects it, as the prefix
  // check below shows.
  const std::string id = app->snapshot().commits.at(0).id;
  app->set_details_scroll(12);
  // Selecting a commit switches to History, selects index 0 and resets the details scroll that was
  // just set to 12.
  EXPECT_EQ(dispatch(*app, 200, R"({"OpenCommit":{"id":")" + id + R"("}})"),
            DispatchResult::handled());
  EXPECT_EQ(app->screen(), Screen::History);
  EXPECT_EQ(app->selected_commit(), 0u);
  EXPECT_EQ(app->details_scroll(), 0);
  // A short identifier is not the commit's identifier.
  EXPECT_EQ(failure_of(dispatch(*app, kNavigation,
                                R"({"OpenCommit":{"id":")" + id.substr(0, 7) + R"("}})")),
            "commit is outside the current history window");
}

// Each index operation is checked with `git diff --cached --name-only`, so the test sees the
// repository itself and not only the refreshed snapshot. At the start a.txt is staged, b.txt is
// modified in the worktree and new.txt is untracked.
TEST(Dispatch, IndexOperationsChangeTheRepository) {
  CleanEnvironment clean;
  auto repo = app_testing::repo_with_changes();
  auto app = build_application_at(repo.str());
  auto staged = [&] { return names(repo, {"diff", "--cached", "--name-only"}); };

  // Staging the untracked new.txt adds it next to the already staged a.txt, giving two staged
  // entries.
  EXPECT_EQ(dispatch(*app, kMutation, R"({"StageFile":{"path":"new.txt"}})"),
            DispatchResult::handled());
  EXPECT_EQ(staged(), "a.txt\nnew.txt\n");
  EXPECT_EQ(app->snapshot().staged.size(), 2u);

  EXPECT_EQ(dispatch(*app, kMutation, R"({"UnstageFile":{"path":"a.txt"}})"),
            DispatchResult::handled());
  EXPECT_EQ(staged(), "new.txt\n");

  // StageAll also picks up the modified b.txt. UnstageAll then empties the staged list, and
  // new.txt, never committed, goes back to untracked.
  EXPECT_EQ(dispatch(*app, kMutation, R"("StageAll")"), DispatchResult::handled());
  EXPECT_EQ(staged(), "a.txt\nb.txt\nnew.txt\n");
  EXPECT_EQ(dispatch(*app, kMutation, R"("UnstageAll")"), DispatchResult::handled());
  EXPECT_EQ(staged(), "");
  EXPECT_EQ(app->snapshot().untracked.size(), 1u);

  // Discarding restores b.txt to its committed text, which leaves only a.txt in the unstaged list.
  EXPECT_EQ(dispatch(*app, kMutation, R"({"DiscardFile":{"path":"b.txt"}})"),
            DispatchResult::handled());
  EXPECT_EQ(repo.read("b.txt"), "two\n");
  EXPECT_EQ(app->snapshot().unstaged.size(), 1u);
}

// A rename moves under its new name and takes the old one along; a name that is not UTF-8 is
// addressed by the text shown and moved by its own bytes.
TEST(Dispatch, RenamesAndNamesThatAreNotUtf8MoveWhole) {
  CleanEnvironment clean;
  testing::TempRepo repo;
  // The shared body lets git pair the deletion and the addition as a rename once both are in the
  // working tree.
  repo.commit_file("old.txt", "a body long enough for rename detection\nline two\n", "base");
  repo.commit_file("caf\xe9.txt", "1\n", "latin-1 name");
  // git mv stages the rename, while the write leaves the non-UTF-8 file modified in the worktree
  // only.
  repo.git({"mv", "old.txt", "new.txt"});
  repo.write("caf\xe9.txt", "2\n");
  auto app = build_application_at(repo.str());

  // The request uses the shown name with U+FFFD, yet the staged entry below carries the file's own
  // bytes.
  EXPECT_EQ(dispatch(*app, kMutation, R"({"StageFile":{"path":"caf\ufffd.txt"}})"),
            DispatchResult::handled());
  // With rename detection off, the staged set lists the modified file, the added new name and the
  // deleted old name. The explicit length 31 is needed because the -z output holds NUL separators,
  // which would end a plain string literal early.
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-status", "-z", "--no-renames"}),
            std::string("M\0caf\xe9.txt\0A\0new.txt\0D\0old.txt\0", 31));
  // Unstaging by the new name also unstages the removal of old.txt, so only the modified file
  // stays staged.
  EXPECT_EQ(dispatch(*app, kMutation, R"({"UnstageFile":{"path":"new.txt"}})"),
            DispatchResult::handled());
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only", "-z"}), std::string("caf\xe9.txt\0", 9));
  // git quotes the non-UTF-8 name with an escape, and old.txt is back in the index.
  EXPECT_EQ(repo.git({"ls-files"}), "\"caf\\351.txt\"\nold.txt\n");
  // Back to a rename in the working tree only, listed as one.
  const ChangedFile* moved = app->snapshot().find_change(ChangeArea::Unstaged, "new.txt");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->old_path, "old.txt");
  // new.txt is claimed by the rename pairing, so it is not also listed as untracked.
  EXPECT_TRUE(app->snapshot().untracked.empty());
}

// The commit keeps the leading spaces of the message and drops the trailing ones. It then empties
// and unfocuses the commit box and moves to History with the new commit selected and scrolled to
// the top.
TEST(Dispatch, CommitStoresTheMessageCleanedUpAndEmptiesTheBox) {
  CleanEnvironment clean;
  auto repo = app_testing::repo_with_changes();
  auto app = build_application_at(repo.str());
  // Focus and scroll are set first so that their resets can be seen.
  app->set_focus(FocusedInput::CommitMessage);
  app->set_history_scroll(50);
  EXPECT_EQ(dispatch(*app, kMutation, R"({"Commit":{"message":"  Fix the thing  "}})"),
            DispatchResult::handled());
  EXPECT_EQ(repo.git({"log", "-1", "--format=%B"}), "  Fix the thing\n\n");
  EXPECT_EQ(app->commit_input().text(), "");
  EXPECT_EQ(app->focus(), FocusedInput::None);
  EXPECT_EQ(app->screen(), Screen::History);
  EXPECT_EQ(app->selected_commit(), 0u);
  EXPECT_EQ(app->history_scroll(), 0);
  // The base commit plus the new one.
  EXPECT_EQ(app->snapshot().commits.size(), 2u);
  EXPECT_TRUE(app->snapshot().staged.empty());
}

TEST(Dispatch, BranchesAndStashes) {
  CleanEnvironment clean;
  auto repo = app_testing::repo_with_changes();
  auto app = build_application_at(repo.str());

  // The surrounding spaces are trimmed; the branch is created and checked out, and the branch box
  // is emptied.
  EXPECT_EQ(dispatch(*app, kMutation, R"({"CreateBranch":{"name":" topic "}})"),
            DispatchResult::handled());
  EXPECT_EQ(repo.git({"branch", "--list", "topic", "--format=%(refname:short)"}), "topic\n");
  EXPECT_EQ(app->branch_input().text(), "");
  EXPECT_EQ(repo.git({"branch", "--show-current"}), "topic\n");

  // A dispatched operation leaves what the user typed in the box alone when it fails.
  app->branch_input().set_text("typed");
  // Creating a branch that already exists fails, and the failure text becomes the status message.
  auto duplicate = dispatch(*app, kMutation, R"({"CreateBranch":{"name":"topic"}})");
  EXPECT_FALSE(failure_of(duplicate).empty());
  EXPECT_EQ(app->status_message(), failure_of(duplicate));
  EXPECT_EQ(app->branch_input().text(), "typed");

  // A successful operation clears the earlier failure's status message. The stash takes the staged
  // a.txt and the modified b.txt, so nothing stays staged.
  EXPECT_EQ(dispatch(*app, kMutation, R"({"SaveStash":{"message":"wip"}})"),
            DispatchResult::handled());
  EXPECT_FALSE(app->status_message());
  // git names the stash after the branch it was saved on, here topic.
  EXPECT_EQ(repo.git({"stash", "list", "--format=%s"}), "On topic: wip\n");
  EXPECT_TRUE(app->snapshot().staged.empty());

  EXPECT_EQ(dispatch(*app, kMutation, R"({"CheckoutBranch":{"name":"main"}})"),
            DispatchResult::handled());
  EXPECT_EQ(repo.git({"branch", "--show-current"}), "main\n");
  EXPECT_EQ(app->snapshot().head, "main");

  // Deleting the checked-out branch fails, and the branch remains.
  auto current = dispatch(*app, kMutation, R"({"DeleteBranch":{"name":"main"}})");
  EXPECT_FALSE(failure_of(current).empty());
  EXPECT_EQ(repo.git({"branch", "--list", "main", "--format=%(refname:short)"}), "main\n");
  EXPECT_EQ(dispatch(*app, kMutation, R"({"DeleteBranch":{"name":"topic"}})"),
            DispatchResult::handled());
  EXPECT_EQ(repo.git({"branch", "--list", "topic"}), "");

  // Stash 0 was saved on topic; applying it brings back b.txt's change even after topic is
  // deleted. Index 5 has no stash and fails.
  EXPECT_EQ(dispatch(*app, kMutation, R"({"ApplyStash":{"index":0}})"), DispatchResult::handled());
  EXPECT_EQ(repo.read("b.txt"), "two changed\n");
  EXPECT_FALSE(failure_of(dispatch(*app, kMutation, R"({"ApplyStash":{"index":5}})")).empty());

  // An unknown branch yields Failed, not NotMine.
  EXPECT_EQ(dispatch(*app, kMutation, R"({"CheckoutBranch":{"name":"gone"}})").kind,
            DispatchResult::Kind::Failed);
}

TEST(Dispatch, StashHousekeepingAndTags) {
  CleanEnvironment clean;
  auto repo = app_testing::repo_with_changes();
  auto app = build_application_at(repo.str());

  // The untracked file goes into the stash and leaves the tree.
  EXPECT_EQ(dispatch(*app, kMutation, R"({"SaveStash":{"message":"all","untracked":true}})"),
            DispatchResult::handled());
  // Empty porcelain output means no staged, modified or untracked file is left.
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
  EXPECT_TRUE(app->snapshot().untracked.empty());
  repo.write("a.txt", "second stash\n");
  EXPECT_EQ(dispatch(*app, kMutation, R"({"SaveStash":{"message":"two"}})"),
            DispatchResult::handled());
  // Listed newest first: the second save takes index 0 and moves the first to index 1.
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gd %s"}),
            "stash@{0} On main: two\nstash@{1} On main: all\n");
  ASSERT_EQ(app->snapshot().stashes.size(), 2u);

  // Popping index 1 restores the untracked new.txt from the first stash and removes that entry,
  // leaving only "two" at index 0.
  EXPECT_EQ(dispatch(*app, kMutation, R"({"PopStash":{"index":1}})"), DispatchResult::handled());
  EXPECT_EQ(repo.read("new.txt"), "fresh\n");
  EXPECT_EQ(repo.git({"stash", "list", "--format=%gd %s"}), "stash@{0} On main: two\n");
  EXPECT_EQ(dispatch(*app, kMutation, R"({"DropStash":{"index":0}})"), DispatchResult::handled());
  EXPECT_EQ(repo.git({"stash", "list"}), "");
  EXPECT_TRUE(app->snapshot().stashes.empty());
  // Dropping from an empty stash list fails with this exact text.
  EXPECT_EQ(failure_of(dispatch(*app, kMutation, R"({"DropStash":{"index":0}})")),
            "Cannot drop stash@{0}: there is no such stash");

  const std::string head = repo.head_id();
  // The name is trimmed. An empty message makes a lightweight tag that points straight at the
  // commit, while a non-empty message makes a tag object, as cat-file -t shows.
  EXPECT_EQ(dispatch(*app, kMutation,
                     R"({"CreateTag":{"name":" light ","target":")" + head + R"(","message":""}})"),
            DispatchResult::handled());
  EXPECT_EQ(dispatch(*app, kMutation,
                     R"({"CreateTag":{"name":"heavy","target":")" + head +
                         R"(","message":"Annotated"}})"),
            DispatchResult::handled());
  EXPECT_EQ(repo.git({"cat-file", "-t", "light"}), "commit\n");
  EXPECT_EQ(repo.git({"cat-file", "-t", "heavy"}), "tag\n");
  // For the lightweight tag, `tag -n` shows the subject of the tagged commit.
  EXPECT_EQ(repo.git({"tag", "-n"}), "heavy           Annotated\nlight           start\n");
  EXPECT_EQ(app->snapshot().tags.size(), 2u);
  // Reusing the trimmed name fails even though the target is given as HEAD.
  EXPECT_EQ(failure_of(dispatch(*app, kMutation,
                                R"({"CreateTag":{"name":"light","target":"HEAD","message":""}})")),
            "Tag light already exists");
  EXPECT_EQ(dispatch(*app, kMutation, R"({"DeleteTag":{"name":"heavy"}})"),
            DispatchResult::handled());
  EXPECT_EQ(repo.git({"tag", "-l"}), "light\n");
}

// A remote job that waits until the test lets it finish.
struct Gate {
  // Setting the promise releases every waiter; the shared future lets the job thread wait while
  // the test keeps the promise.
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
};

// Builds a remote operation that ignores its arguments, blocks until the gate opens and then
// succeeds with empty output. Capturing the shared_ptr keeps the gate alive for as long as the job
// holds the lambda.
RemoteOperation gated(std::shared_ptr<Gate> gate) {
  return [gate](RemoteJobKind, const std::string&,
                const std::optional<std::string>&) -> Result<std::string> {
    gate->opened.wait();
    return std::string();
  };
}

// Polls the remote worker and sleeps 10 ms between checks, for at most 6000 rounds (about a
// minute). A stuck job then ends the wait instead of hanging the test.
void wait_until_idle(GitClientApp& app) {
  for (int i = 0; i < 6000 && app.busy(); ++i) {
    RemoteWorker::poll(app);
    if (app.busy()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// While a gated fetch runs, every mutation is refused with kBusy before its payload is parsed, as
// the garbage payload shows. Navigation still works. Once the gate opens and the job finishes, the
// busy state and the status message clear and mutations succeed again.
TEST(Dispatch, WhileARemoteJobRunsMutationsAreRefusedFirst) {
  CleanEnvironment clean;
  auto repo = app_testing::repo_with_changes();
  auto app = build_application_at(repo.str());
  auto gate = std::make_shared<Gate>();
  ASSERT_TRUE(
      RemoteWorker::start(*app, RemoteJobKind::Fetch, std::nullopt, std::nullopt, gated(gate)));
  EXPECT_EQ(app->status_line(), "Working with remote\xE2\x80\xA6");
  EXPECT_TRUE(app->needs_redraw());

  EXPECT_EQ(failure_of(dispatch(*app, kMutation, "garbage")), kBusy);
  EXPECT_EQ(failure_of(dispatch(*app, kMutation, R"({"StageFile":{"path":"b.txt"}})")), kBusy);
  EXPECT_EQ(dispatch(*app, kNavigation, R"("ShowHistory")"), DispatchResult::handled());
  auto second = app->dispatch_lifecycle(kMutation, "git_client.operation",
                                        R"({"Push":{"remote":"origin"}})", {});
  EXPECT_EQ(failure_of(second), kBusy);

  // Local state operations from controls leave the busy text in the status line.
  app->stage_or_unstage_file(ChangeArea::Unstaged, 0);
  EXPECT_EQ(app->status_message(), kBusy);
  app->path_input().set_text(repo.str());
  app->open_repository();
  // Still only a.txt, so the refused attempt to stage the first unstaged file did not reach the
  // index.
  EXPECT_EQ(names(repo, {"diff", "--cached", "--name-only"}), "a.txt\n");

  // Lets the job thread return.
  gate->open.set_value();
  wait_until_idle(*app);
  EXPECT_FALSE(app->busy());
  EXPECT_FALSE(app->status_message());
  EXPECT_EQ(dispatch(*app, kMutation, R"({"StageFile":{"path":"b.txt"}})"),
            DispatchResult::handled());
}

// A repository with one commit plus a bare clone of it added as origin, so fetch, pull and push
// have a real local remote.
struct RemotePair {
  testing::TempRepo repo;
  testing::TempDir bare_dir;
  RemotePair() {
    repo.commit_file("a.txt", "a\n", "one");
    testing::git(bare_dir.path(), {"clone", "-q", "--bare", repo.str(), "origin.git"});
    repo.git({"remote", "add", "origin", (bare_dir.path() / "origin.git").string()});
  }
};

// Collects every update for `id` other than NoNews until a Completed or Failed update arrives,
// polling every 10 ms for at most 6000 rounds. The final update is the last element.
std::vector<JobUpdate> drain(GitClientApp& app, const varo_actions::OperationId& id) {
  std::vector<JobUpdate> updates;
  for (int i = 0; i < 6000; ++i) {
    auto update = app.poll_job(id);
    if (update.kind != JobUpdate::Kind::NoNews) updates.push_back(update);
    if (update.kind == JobUpdate::Kind::Completed || update.kind == JobUpdate::Kind::Failed) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return updates;
}

// A lifecycle-aware fetch returns Started at once and runs in the background. An unrelated id gets
// NoNews, and after Completed the job no longer reports, so a further poll of `id` also gets
// NoNews.
TEST(Dispatch, LifecycleAwareFetchRunsAsAJob) {
  CleanEnvironment clean;
  RemotePair pair;
  auto app = build_application_at(pair.repo.str());
  varo_actions::OperationId id{};
  // Makes `id` differ from the default-constructed `other` below.
  id[0] = 7;
  auto started = app->dispatch_lifecycle(kMutation, "git_client.operation",
                                         R"({"Fetch":{"remote":"origin"}})", id);
  ASSERT_EQ(started.kind, DispatchResult::Kind::Started) << failure_of(started);
  EXPECT_TRUE(app->busy());
  varo_actions::OperationId other{};
  EXPECT_EQ(app->poll_job(other).kind, JobUpdate::Kind::NoNews);

  auto updates = drain(*app, id);
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates.back().kind, JobUpdate::Kind::Completed);
  // Whether a Running update is seen before completion depends on timing, so it is checked only
  // when two updates arrived.
  if (updates.size() == 2) {
    EXPECT_EQ(updates[0].kind, JobUpdate::Kind::Running);
    EXPECT_EQ(updates[0].operation_kind, "git.remote");
    EXPECT_EQ(updates[0].text, "Working with remote\xE2\x80\xA6");
  }
  EXPECT_FALSE(app->busy());
  EXPECT_EQ(app->poll_job(id).kind, JobUpdate::Kind::NoNews);
  // After the fetch, origin/main matches HEAD, because origin is a clone of this repository.
  EXPECT_EQ(pair.repo.git({"rev-parse", "origin/main"}), pair.repo.git({"rev-parse", "HEAD"}));
}

// A pull from a remote that does not exist still starts. The job then fails with kind
// git.remote_failed, and its message, which names the remote, also becomes the status message.
TEST(Dispatch, AFailedJobReportsItsChain) {
  CleanEnvironment clean;
  RemotePair pair;
  auto app = build_application_at(pair.repo.str());
  varo_actions::OperationId id{};
  id[3] = 1;
  ASSERT_EQ(app->dispatch_lifecycle(kMutation, "git_client.operation",
                                    R"({"Pull":{"remote":"nowhere"}})", id)
                .kind,
            DispatchResult::Kind::Started);
  auto updates = drain(*app, id);
  ASSERT_FALSE(updates.empty());
  ASSERT_EQ(updates.back().kind, JobUpdate::Kind::Failed);
  EXPECT_EQ(updates.back().error->kind, "git.remote_failed");
  EXPECT_NE(updates.back().error->message.find("nowhere"), std::string::npos)
      << updates.back().error->message;
  EXPECT_EQ(app->status_message(), updates.back().error->message);
}

// The executor dispatch with a local transport returns Started. While the transport reports the
// job as pending, polling it returns batches of updates, and the last one is Completed.
TEST(Dispatch, TheExecutorTracksAStartedFetchUntilItCompletes) {
  CleanEnvironment clean;
  RemotePair pair;
  auto app = build_application_at(pair.repo.str());
  varo_actions::executor::LocalTransport transport;
  varo_actions::EncodedAction action{"git_client.operation", R"({"Fetch":{"remote":"origin"}})",
                                     kMutation};
  auto result = varo_actions::executor::dispatch_by_with_context({nullptr, nullptr, app.get()},
                                                                 action, {}, transport);
  ASSERT_EQ(result.kind, DispatchResult::Kind::Started);
  std::vector<JobUpdate> all;
  for (int i = 0; i < 6000 && transport.pending(); ++i) {
    auto updates = transport.poll(*app);
    all.insert(all.end(), updates.begin(), updates.end());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().kind, JobUpdate::Kind::Completed);
}

// Buttons start remote jobs without an operation id. The first clears the old status message and
// sets busy. A second one while busy is refused with kBusy, and when the fetch ends its success
// text is the status message.
TEST(Dispatch, RemoteButtonsStartJobsWithoutAnIdentifier) {
  CleanEnvironment clean;
  RemotePair pair;
  auto app = build_application_at(pair.repo.str());
  app->set_status_message("old");
  app->remote_button(RemoteJobKind::Fetch);
  EXPECT_TRUE(app->busy());
  EXPECT_FALSE(app->status_message());
  app->remote_button(RemoteJobKind::Push);
  EXPECT_EQ(app->status_message(), kBusy);
  wait_until_idle(*app);
  EXPECT_FALSE(app->busy());
  EXPECT_EQ(app->status_message(), "Fetched origin");
}

}  // namespace
}  // namespace git_client
