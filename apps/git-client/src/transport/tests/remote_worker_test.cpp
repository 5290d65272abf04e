/*
 * Tests RemoteWorker, which runs fetch, pull and push on a thread of its own, through a FakeHost
 * that holds the application state it reads and writes. start stores a RemoteJob in the host and
 * launches the operation; poll, the per-update hook, and status, the query for one operation id,
 * collect the result, set the status line, reload the snapshot and remove the job. The tests fix
 * when the job goes away, how often the snapshot reloads, which messages appear, and how busy,
 * throwing, dying and cancelled operations are reported. Injected RemoteOperation lambdas keep
 * most tests off the network; the end-to-end, progress and cancel groups run the real operations
 * against RemoteFixture, SSH, HTTPS and silent TCP servers.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "git_daemon.hpp"
#include "remote_fixture.hpp"
#include "testing/ssh_peer.hpp"
#include "transport/remote_worker.hpp"

namespace git_client {
namespace {

using namespace std::chrono_literals;

// The application state as the worker sees it.
class FakeHost : public RemoteWorkerHost {
 public:
  // path is what repository_path reports, job is the slot the worker fills and empties,
  // status_message is the status line, and reloads counts reload_snapshot calls.
  std::optional<std::string> path;
  std::optional<RemoteJob> job;
  std::optional<std::string> status_message;
  int reloads = 0;

  std::optional<std::string> repository_path() const override { return path; }
  std::optional<RemoteJob>& remote_job() override { return job; }
  void set_status_message(std::optional<std::string> message) override {
    status_message = std::move(message);
  }
  void reload_snapshot() override { ++reloads; }
  std::string localized(RemoteText text) const override {
    // Answers with the en-US catalog text, so tests compare against the English strings.
    return std::string(remote_text_en_us(text));
  }

  // Waits, with a bound, until the running job's result or the closed channel is there.
  bool wait_for_job(std::chrono::milliseconds bound = 60s) const {
    // False when there is no job; otherwise waits on the job's receiver until the result or a
    // closed channel arrives, up to the bound.
    return job && job->receiver.wait_for(bound);
  }
};

// These must equal remote_text_en_us for Busy and WorkerStopped, as TextsAndCatalogKeys checks.
const std::string kBusy = "Wait for the current remote operation to finish.";
const std::string kStopped =
    "The remote worker stopped unexpectedly. Check repository state before retrying.";

// An operation that holds its thread until the test opens the gate, then returns `outcome`.
struct Gate {
  std::promise<void> open;
  // A shared_future so the operation lambda, copied onto the worker thread, can wait on the one
  // promise the test sets.
  std::shared_future<void> opened = open.get_future().share();
};

// The lambda shares ownership of the gate, so it stays valid on the worker thread; the default
// outcome is a successful empty string.
RemoteOperation gated(std::shared_ptr<Gate> gate, Result<std::string> outcome = std::string()) {
  return [gate, outcome](RemoteJobKind, const std::string&, const std::optional<std::string>&) {
    gate->opened.wait();
    return outcome;
  };
}

// An operation that returns the given outcome at once, whatever kind, path and remote it receives.
RemoteOperation returning(Result<std::string> outcome) {
  return [outcome](RemoteJobKind, const std::string&, const std::optional<std::string>&) {
    return outcome;
  };
}

OperationId id_of(std::uint8_t seed) {
  OperationId id{};
  // Fills the id with seed, seed+1, seed+2 and so on, each wrapped to a byte; id_of(1) starts 1,
  // 2, 3, so different seeds give different ids.
  for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(seed + i);
  return id;
}

TEST(RemoteWorker, RefusesWithoutRepositoryPath) {
  FakeHost host;
  // The refusal must leave this earlier message alone and store no job.
  host.status_message = "earlier";
  for (auto kind : {RemoteJobKind::Fetch, RemoteJobKind::Pull, RemoteJobKind::Push}) {
    auto started = RemoteWorker::start(host, kind, std::nullopt, std::nullopt);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().full(), "remote operation requires a repository");
  }
  EXPECT_FALSE(host.job);
  EXPECT_EQ(host.status_message, "earlier");
}

TEST(RemoteWorker, BusyRefusalLeavesRunningJobUntouched) {
  FakeHost host;
  host.path = "/unused";
  auto gate = std::make_shared<Gate>();
  // The first job waits at the gate, so it is still running when the busy checks happen.
  ASSERT_TRUE(RemoteWorker::start(host, RemoteJobKind::Fetch, std::nullopt, id_of(1), gated(gate)));
  EXPECT_TRUE(RemoteWorker::refuse_if_busy(host));
  EXPECT_EQ(host.status_message, kBusy);

  // The second start is refused with the busy text, its operation never runs, and the first job
  // keeps its id, no result and no running report.
  auto second = RemoteWorker::start(host, RemoteJobKind::Push, "origin", id_of(9),
                                    returning(fail("must never run")));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().full(), kBusy);
  ASSERT_TRUE(host.job);
  EXPECT_EQ(host.job->operation_id, id_of(1));
  EXPECT_FALSE(host.job->result);
  EXPECT_FALSE(host.job->running_reported);
  // poll while the operation is still running collects nothing and reloads nothing.
  RemoteWorker::poll(host);
  EXPECT_FALSE(host.job->result);
  EXPECT_EQ(host.reloads, 0);

  gate->open.set_value();
  ASSERT_TRUE(host.wait_for_job());
  // status for the job's own id after its result arrived reports completion and removes the job,
  // so the worker is no longer busy.
  EXPECT_TRUE(std::holds_alternative<RemoteJobCompleted>(RemoteWorker::status(host, id_of(1))));
  EXPECT_FALSE(host.job);
  EXPECT_FALSE(RemoteWorker::refuse_if_busy(host));
}

TEST(RemoteWorker, StartClearsStatusAndJobWithoutIdEndsInFirstPollAfterResult) {
  FakeHost host;
  host.path = "/unused";
  host.status_message = "old failure";
  auto gate = std::make_shared<Gate>();
  // Started without an operation id, so no status query will come for it; start still clears the
  // old failure message.
  ASSERT_TRUE(
      RemoteWorker::start(host, RemoteJobKind::Pull, std::nullopt, std::nullopt, gated(gate)));
  EXPECT_FALSE(host.status_message);
  RemoteWorker::poll(host);
  EXPECT_TRUE(host.job);

  gate->open.set_value();
  ASSERT_TRUE(host.wait_for_job());
  // The first poll after the result ends the id-less job and reloads once; a successful empty
  // result leaves no status line.
  RemoteWorker::poll(host);
  EXPECT_FALSE(host.job);
  EXPECT_FALSE(host.status_message);
  EXPECT_EQ(host.reloads, 1);
  // With no job left, another poll reloads nothing.
  RemoteWorker::poll(host);
  EXPECT_EQ(host.reloads, 1);
}

TEST(RemoteWorker, StatusLineShowsTheSentenceAndTheReportTheWholeChain) {
  // A three-level chain: the outer context, a middle context and a leaf carrying error class 12.
  const Error chain =
      Error::wrap("git fetch origin", Error::wrap("middle", git_error_with_class("leaf", 12, -1)));
  struct Case {
    Error failure;
    std::string status_line;
  };
  // Without a sentence the status line shows the outer context and the leaf, skipping the middle;
  // with tell, the sentence replaces that line, while the reported message is the whole chain in
  // both cases.
  const Case cases[] = {
      {chain, "git fetch origin: leaf"},
      {Error(chain).tell("Fetch failed: origin cannot be reached"),
       "Fetch failed: origin cannot be reached"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status_line);
    FakeHost host;
    host.path = "/unused";
    ASSERT_TRUE(RemoteWorker::start(host, RemoteJobKind::Fetch, std::nullopt, id_of(4),
                                    returning(fail(c.failure))));
    // status is queried after the result, without a poll, and alone delivers the failure, sets the
    // status line and reloads once.
    ASSERT_TRUE(host.wait_for_job());
    auto outcome = RemoteWorker::status(host, id_of(4));
    ASSERT_TRUE(std::holds_alternative<RemoteJobFailed>(outcome));
    EXPECT_EQ(std::get<RemoteJobFailed>(outcome).message,
              "git fetch origin: middle: leaf; class=Net (12)");
    EXPECT_EQ(host.status_message, c.status_line);
    EXPECT_EQ(host.reloads, 1);
  }
}

TEST(RemoteWorker, LifecycleReportsRunningOnceThenOutcomeOnce) {
  struct Case {
    Result<std::string> outcome;
    bool completes;
  };
  const Case cases[] = {{std::string(), true}, {fail("git push origin main: nope"), false}};
  for (const auto& c : cases) {
    FakeHost host;
    host.path = "/unused";
    auto gate = std::make_shared<Gate>();
    const OperationId id = id_of(7);
    ASSERT_TRUE(
        RemoteWorker::start(host, RemoteJobKind::Push, "origin", id, gated(gate, c.outcome)));

    // The first query of a running job reports Running once, with kind "git.remote" and the
    // localized Running text; repeated queries, and queries for another id, give NoNews.
    auto first = RemoteWorker::status(host, id);
    ASSERT_TRUE(std::holds_alternative<RemoteJobRunning>(first));
    EXPECT_EQ(std::get<RemoteJobRunning>(first).operation_id, id);
    EXPECT_EQ(std::get<RemoteJobRunning>(first).operation_kind, "git.remote");
    EXPECT_EQ(std::get<RemoteJobRunning>(first).text, "Working with remote…");
    EXPECT_TRUE(std::holds_alternative<RemoteJobNoNews>(RemoteWorker::status(host, id)));
    EXPECT_TRUE(std::holds_alternative<RemoteJobNoNews>(RemoteWorker::status(host, id_of(8))));

    gate->open.set_value();
    ASSERT_TRUE(host.wait_for_job());
    // The per-update hook collects the result first; the job stays until the framework asks.
    RemoteWorker::poll(host);
    ASSERT_TRUE(host.job);
    EXPECT_TRUE(host.job->result);
    EXPECT_EQ(host.reloads, 1);
    EXPECT_TRUE(RemoteWorker::refuse_if_busy(host));
    EXPECT_TRUE(std::holds_alternative<RemoteJobNoNews>(RemoteWorker::status(host, id_of(8))));
    ASSERT_TRUE(host.job);

    // The status query for the right id delivers the outcome once, removes the job without another
    // reload, and later queries give NoNews.
    auto outcome = RemoteWorker::status(host, id);
    if (c.completes) {
      ASSERT_TRUE(std::holds_alternative<RemoteJobCompleted>(outcome));
      EXPECT_EQ(std::get<RemoteJobCompleted>(outcome).operation_id, id);
    } else {
      ASSERT_TRUE(std::holds_alternative<RemoteJobFailed>(outcome));
      const auto& failed = std::get<RemoteJobFailed>(outcome);
      EXPECT_EQ(failed.operation_id, id);
      EXPECT_EQ(failed.error_kind, "git.remote_failed");
      EXPECT_EQ(failed.message, "git push origin main: nope");
    }
    EXPECT_FALSE(host.job);
    EXPECT_TRUE(std::holds_alternative<RemoteJobNoNews>(RemoteWorker::status(host, id)));
    EXPECT_EQ(host.reloads, 1);
  }
}

// The result arrives before any status query, so the first query reports the failure directly,
// without a Running report in between.
TEST(RemoteWorker, StatusDeliversResultThatArrivedBeforeFirstQuery) {
  FakeHost host;
  host.path = "/unused";
  ASSERT_TRUE(RemoteWorker::start(host, RemoteJobKind::Fetch, std::nullopt, id_of(3),
                                  returning(fail("late"))));
  ASSERT_TRUE(host.wait_for_job());
  auto outcome = RemoteWorker::status(host, id_of(3));
  ASSERT_TRUE(std::holds_alternative<RemoteJobFailed>(outcome));
  EXPECT_EQ(std::get<RemoteJobFailed>(outcome).message, "late");
  EXPECT_EQ(host.status_message, "late");
  EXPECT_EQ(host.reloads, 1);
  EXPECT_FALSE(host.job);
}

TEST(RemoteWorker, WorkerThatThrowsOrDiesIsReportedAsStopped) {
  // A standard exception, a thrown int and pthread_exit, which ends the thread without returning a
  // result.
  const RemoteOperation dying[] = {
      [](RemoteJobKind, const std::string&, const std::optional<std::string>&)
          -> Result<std::string> { throw std::runtime_error("unexpected"); },
      [](RemoteJobKind, const std::string&,
         const std::optional<std::string>&) -> Result<std::string> { throw 42; },
      [](RemoteJobKind, const std::string&,
         const std::optional<std::string>&) -> Result<std::string> { pthread_exit(nullptr); },
  };
  for (const auto& operation : dying) {
    FakeHost host;
    host.path = "/unused";
    ASSERT_TRUE(
        RemoteWorker::start(host, RemoteJobKind::Fetch, std::nullopt, std::nullopt, operation));
    // Even a thread that died lets the wait end, and poll reports WorkerStopped, removes the job
    // and reloads once.
    ASSERT_TRUE(host.wait_for_job());
    RemoteWorker::poll(host);
    EXPECT_FALSE(host.job);
    EXPECT_EQ(host.status_message, kStopped);
    EXPECT_EQ(host.reloads, 1);
  }
}

TEST(RemoteWorker, JobRunsOnItsOwnNamedThreadWithCopiesOfItsInputs) {
  FakeHost host;
  host.path = "/some/repository";
  struct Seen {
    std::string thread_name;
    std::thread::id thread;
    RemoteJobKind kind;
    std::string path;
    std::optional<std::string> remote;
  };
  auto seen = std::make_shared<std::promise<Seen>>();
  auto operation = [seen](RemoteJobKind kind, const std::string& path,
                          const std::optional<std::string>& remote) -> Result<std::string> {
    // Linux thread names are at most 15 characters plus the terminating zero, so 16 bytes hold any
    // name.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    seen->set_value(Seen{name, std::this_thread::get_id(), kind, path, remote});
    return std::string();
  };
  ASSERT_TRUE(RemoteWorker::start(host, RemoteJobKind::Push, "backup", std::nullopt, operation));
  // Changing the host's path after start must not reach the running operation, which sees the path
  // and remote as they were at start.
  host.path = "/changed/after/start";
  auto result = seen->get_future();
  ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
  Seen s = result.get();
  EXPECT_EQ(s.thread_name, "git-remote");
  EXPECT_NE(s.thread, std::this_thread::get_id());
  EXPECT_EQ(s.kind, RemoteJobKind::Push);
  EXPECT_EQ(s.path, "/some/repository");
  EXPECT_EQ(s.remote, "backup");
  ASSERT_TRUE(host.wait_for_job());
  RemoteWorker::poll(host);
  EXPECT_FALSE(host.job);
}

TEST(RemoteWorker, TextsAndCatalogKeys) {
  EXPECT_EQ(remote_text_key(RemoteText::Running), "git-remote-running");
  EXPECT_EQ(remote_text_key(RemoteText::Busy), "git-remote-busy");
  EXPECT_EQ(remote_text_key(RemoteText::WorkerStopped), "git-remote-worker-stopped");
  EXPECT_EQ(remote_text_en_us(RemoteText::Busy), kBusy);
  EXPECT_EQ(remote_text_en_us(RemoteText::WorkerStopped), kStopped);
  EXPECT_EQ(remote_text_en_us(RemoteText::Running), "Working with remote\u2026");
}

// The real operations behind the worker, against real remotes.

TEST(RemoteWorkerEndToEnd, FetchThenPullThenPushThroughGitDaemon) {
  // End to end through a git daemon, with one upstream commit for the fetch and pull to bring in.
  testing::RemoteFixture fx(testing::RemoteAccess::GitDaemon);
  const std::string tip = fx.publish("a.txt", "two\n", "second");
  FakeHost host;
  host.path = fx.local().str();

  ASSERT_TRUE(RemoteWorker::start(host, RemoteJobKind::Fetch, std::nullopt, std::nullopt));
  ASSERT_TRUE(host.wait_for_job());
  RemoteWorker::poll(host);
  // The fetch's success text becomes the status line.
  EXPECT_EQ(host.status_message, "Fetched origin");
  EXPECT_EQ(testing::trimmed(fx.local().git({"rev-parse", "origin/main"})), tip);

  ASSERT_TRUE(RemoteWorker::start(host, RemoteJobKind::Pull, "origin", std::nullopt));
  ASSERT_TRUE(host.wait_for_job());
  RemoteWorker::poll(host);
  // The pull's summary counts the commits it brought into the branch.
  EXPECT_EQ(host.status_message, "Pulled 1 commit into main");
  EXPECT_EQ(fx.local().head_id(), tip);

  const std::string mine = fx.local().commit_file("mine.txt", "mine\n", "local work");
  // The push carries an id, so its result is collected by status instead of poll; each of the
  // three operations reloaded the snapshot once.
  ASSERT_TRUE(RemoteWorker::start(host, RemoteJobKind::Push, std::nullopt, id_of(5)));
  ASSERT_TRUE(host.wait_for_job());
  EXPECT_TRUE(std::holds_alternative<RemoteJobCompleted>(RemoteWorker::status(host, id_of(5))));
  EXPECT_EQ(testing::trimmed(fx.bare_git({"rev-parse", "refs/heads/main"})), mine);
  EXPECT_EQ(host.reloads, 3);
}

TEST(RemoteWorkerEndToEnd, PullBlockedByLocalChangesNamesTheFile) {
  testing::RemoteFixture fx;
  fx.publish("a.txt", "upstream\n", "upstream edit");
  fx.local().write("a.txt", "mine\n");
  FakeHost host;
  host.path = fx.local().str();
  ASSERT_TRUE(RemoteWorker::start(host, RemoteJobKind::Pull, std::nullopt, std::nullopt));
  ASSERT_TRUE(host.wait_for_job());
  RemoteWorker::poll(host);
  EXPECT_EQ(host.status_message, "Cannot pull: local changes to a.txt would be overwritten");
}

TEST(RemoteWorkerEndToEnd, UnreachableGitPortFailsWithinBound) {
  testing::RemoteFixture fx;
  const int port = testing::free_loopback_port();
  fx.local().git(
      {"remote", "set-url", "origin", "git://127.0.0.1:" + std::to_string(port) + "/origin.git"});
  FakeHost host;
  host.path = fx.local().str();
  ASSERT_TRUE(RemoteWorker::start(host, RemoteJobKind::Fetch, std::nullopt, std::nullopt));
  ASSERT_TRUE(host.wait_for_job(60s)) << "fetch from a closed port did not end";
  RemoteWorker::poll(host);
  ASSERT_TRUE(host.status_message);
  EXPECT_EQ(host.status_message->rfind("git fetch origin: ", 0), 0u) << *host.status_message;
  std::cout << "closed port: " << *host.status_message << "\n";
}

TEST(RemoteWorkerEndToEnd, VanishedRepositoryAndMissingRemote) {
  std::string vanished;
  {
    testing::TempDir gone;
    vanished = gone.str();
  }
  testing::RemoteFixture fx;
  struct Case {
    std::string path;
    std::optional<std::string> remote;
    std::string prefix;
  };
  // A missing repository and an unknown remote each fail with a status line starting with these
  // words, and reload once.
  const Case cases[] = {
      {vanished, std::nullopt, "No git repository at " + vanished},
      {fx.local().str(), "nowhere", "no remote named nowhere"},
  };
  for (const auto& c : cases) {
    FakeHost host;
    host.path = c.path;
    ASSERT_TRUE(RemoteWorker::start(host, RemoteJobKind::Fetch, c.remote, std::nullopt));
    ASSERT_TRUE(host.wait_for_job());
    RemoteWorker::poll(host);
    ASSERT_TRUE(host.status_message);
    EXPECT_EQ(host.status_message->rfind(c.prefix, 0), 0u) << *host.status_message;
    EXPECT_EQ(host.reloads, 1);
  }
}

namespace progress_and_cancel {

namespace fs = std::filesystem;

// Every file under objects/ and every ref, to show that a stopped operation changed nothing.
std::string repository_state(const testing::TempRepo& repo) {
  // Sorted file names under objects/ plus every ref; equal states before and after show that no
  // object file or ref was added or removed.
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(repo.path() / ".git" / "objects")) {
    files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  std::string state = testing::ref_listing(repo.path(), "refs/");
  for (const auto& file : files) state += file + "\n";
  return state;
}

TEST(RemoteWorkerProgress, FetchAndPushProgressReachTheServersTotals) {
  testing::RemoteFixture fx(testing::RemoteAccess::GitDaemon);
  // Forty distinct files of about 4000 characters each, staged so that publish commits them
  // together with a.txt.
  for (int i = 0; i < 40; ++i) {
    fx.author().write("f" + std::to_string(i) + ".txt",
                      std::string(4000, char('a' + i % 26)) + std::to_string(i) + "\n");
  }
  fx.author().git({"add", "."});
  const std::string before = testing::trimmed(fx.bare_git({"rev-parse", "main"}));
  const std::string tip = fx.publish("a.txt", "two\n", "many files");
  // The objects the server's pack holds: everything new since the local clone's tip.
  const std::string listed = fx.bare_git({"rev-list", "--objects", tip, "^" + before});
  const auto sent = static_cast<uint64_t>(std::count(listed.begin(), listed.end(), '\n'));
  FakeHost host;
  host.path = fx.local().str();
  // With no job there is no progress to report.
  EXPECT_FALSE(RemoteWorker::progress(host));

  ASSERT_TRUE(RemoteWorker::start(host, RemoteJobKind::Fetch, std::nullopt, std::nullopt));
  ASSERT_TRUE(host.wait_for_job());
  // Read before poll, because poll removes the id-less job together with its progress.
  auto fetched = host.job->control->latest();
  RemoteWorker::poll(host);
  EXPECT_EQ(host.status_message, "Fetched origin");
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->direction, TransferProgress::Direction::Receiving);
  // The last report must show every sent object received and indexed.
  EXPECT_EQ(fetched->objects_total, sent);
  EXPECT_EQ(fetched->objects_done, sent);
  EXPECT_EQ(fetched->objects_indexed, sent);
  EXPECT_GT(fetched->bytes, 0u);

  // The pull fast-forwards local main first, so the following push is a fast-forward.
  ASSERT_TRUE(RemoteWorker::start(host, RemoteJobKind::Pull, std::nullopt, std::nullopt));
  ASSERT_TRUE(host.wait_for_job());
  RemoteWorker::poll(host);
  fx.local().commit_file("mine.txt", "mine\n", "local work");
  ASSERT_TRUE(RemoteWorker::start(host, RemoteJobKind::Push, std::nullopt, id_of(9)));
  ASSERT_TRUE(host.wait_for_job());
  // Read before status, which removes the job because it carries id_of(9).
  auto pushed = host.job->control->latest();
  EXPECT_TRUE(std::holds_alternative<RemoteJobCompleted>(RemoteWorker::status(host, id_of(9))));
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->direction, TransferProgress::Direction::Sending);
  // The new commit, its tree and its one file.
  EXPECT_EQ(pushed->objects_total, 3u);
  EXPECT_EQ(pushed->objects_done, 3u);
}

// A fetch whose server never answers: cancel ends it with "cancelled" and changes nothing.
void expect_cancel_ends_stalled_fetch(FakeHost& host, const testing::TempRepo& local) {
  // The state before the fetch, compared at the end to show the cancelled fetch left nothing
  // behind.
  const std::string before = repository_state(local);
  host.path = local.str();
  ASSERT_TRUE(RemoteWorker::start(host, RemoteJobKind::Fetch, std::nullopt, std::nullopt));
  // Still running after 300 ms shows the fetch is waiting on the server rather than failing by
  // itself.
  EXPECT_FALSE(host.wait_for_job(300ms)) << "the stalled fetch ended by itself";
  const auto asked = std::chrono::steady_clock::now();
  RemoteWorker::cancel(host);
  // Cancel must end the stalled fetch within ten seconds; the time it took is printed.
  ASSERT_TRUE(host.wait_for_job(10s)) << "cancel did not stop the fetch";
  const auto took = std::chrono::steady_clock::now() - asked;
  std::cout << "cancel took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
            << " ms\n";
  RemoteWorker::poll(host);
  ASSERT_TRUE(host.status_message);
  EXPECT_EQ(*host.status_message, "cancelled");
  EXPECT_EQ(repository_state(local), before);
}

TEST(RemoteWorkerCancel, CancelDuringThePackLeavesNoPartOfIt) {
  testing::RemoteFixture fx(testing::RemoteAccess::GitDaemon);
  // Enough distinct, incompressible objects that the pack takes many progress reports.
  std::string noise;
  // A xorshift sequence gives each of the 1500 files 256 hexadecimal words of its own, so no two
  // files share content.
  uint64_t seed = 88172645463325252ull;
  for (int i = 0; i < 1500; ++i) {
    std::string content;
    for (int j = 0; j < 256; ++j) {
      seed ^= seed << 13;
      seed ^= seed >> 7;
      seed ^= seed << 17;
      content += fmt::format("{:016x}", seed);
    }
    fx.author().write("blob" + std::to_string(i) + ".txt", content);
  }
  fx.author().git({"add", "."});
  fx.publish("a.txt", "big\n", "many objects");
  const std::string before = repository_state(fx.local());
  FakeHost host;
  host.path = fx.local().str();
  ASSERT_TRUE(RemoteWorker::start(host, RemoteJobKind::Fetch, std::nullopt, std::nullopt));
  // Cancel as soon as the first objects arrived.
  const auto bound = std::chrono::steady_clock::now() + 60s;
  // Stops waiting once progress shows received objects, once the job has ended, or after 60
  // seconds.
  while (std::chrono::steady_clock::now() < bound && !host.job->receiver.wait_for(0ms)) {
    auto progress = RemoteWorker::progress(host);
    if (progress && progress->objects_done > 0) break;
    std::this_thread::sleep_for(1ms);
  }
  RemoteWorker::cancel(host);
  ASSERT_TRUE(host.wait_for_job(10s));
  RemoteWorker::poll(host);
  ASSERT_TRUE(host.status_message) << "the fetch finished before the cancel";
  EXPECT_EQ(*host.status_message, "cancelled");
  EXPECT_EQ(repository_state(fx.local()), before);
}

TEST(RemoteWorkerCancel, StopsAnSshFetchBlockedInTheTransportsRead) {
  // The SSH configuration below is written under the isolated home directory this returns.
  const fs::path home = testing::isolated_home();
  testing::TempDir keys;
  auto key = testing::make_ed25519_key(keys.path(), "user");
  testing::SshServerOptions options;
  options.authorized_keys.push_back(key.line());
  // The server logs in and then says nothing, as a hanging upload-pack would.
  options.force_command = "sleep 60";
  testing::SshServer server(options);
  testing::SshAgent agent;
  agent.add(key);
  // Points SSH at the agent holding the authorised key.
  setenv("SSH_AUTH_SOCK", agent.socket_path().c_str(), 1);
  fs::create_directories(home / ".ssh");
  // The server's host key goes into known_hosts so the connection is accepted without a prompt.
  std::ofstream(home / ".ssh" / "known_hosts", std::ios::trunc)
      << server.known_hosts_line() << "\n";
  testing::TempRepo local;
  local.commit_file("README", "hello\n", "first");
  local.git({"remote", "add", "origin",
             "ssh://root@127.0.0.1:" + std::to_string(server.port()) + "/srv/repo.git"});
  FakeHost host;
  expect_cancel_ends_stalled_fetch(host, local);
  // Removes the agent socket from the environment again, so later tests do not inherit it.
  unsetenv("SSH_AUTH_SOCK");
}

TEST(RemoteWorkerCancel, StopsHttpsAndGitProtocolFetchesWaitingForTheServer) {
  // Each scheme gets its own silent server and repository; the remote URL points at that server's
  // port, so the fetch waits on the transport until cancel ends it.
  for (const std::string scheme : {"https", "git"}) {
    testing::SilentTcpServer silent;
    testing::TempRepo local;
    local.commit_file("README", "hello\n", "first");
    local.git({"remote", "add", "origin",
               scheme + "://127.0.0.1:" + std::to_string(silent.port()) + "/repo.git"});
    FakeHost host;
    expect_cancel_ends_stalled_fetch(host, local);
  }
}

}  // namespace progress_and_cancel

}  // namespace
}  // namespace git_client
