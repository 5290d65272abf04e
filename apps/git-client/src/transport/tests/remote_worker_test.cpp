#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "git_daemon.hpp"
#include "remote_fixture.hpp"
#include "transport/remote_worker.hpp"

namespace git_client {
namespace {

using namespace std::chrono_literals;

// The application state as the worker sees it.
class FakeHost : public RemoteWorkerHost {
 public:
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
    return std::string(remote_text_en_us(text));
  }

  // Waits, with a bound, until the running job's result or the closed channel is there.
  bool wait_for_job(std::chrono::milliseconds bound = 60s) const {
    return job && job->receiver.wait_for(bound);
  }
};

const std::string kBusy = "Wait for the current remote operation to finish.";
const std::string kStopped =
    "The remote worker stopped unexpectedly. Check repository state before retrying.";

// An operation that holds its thread until the test opens the gate, then returns `outcome`.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
};

RemoteOperation gated(std::shared_ptr<Gate> gate, Status outcome = {}) {
  return [gate, outcome](RemoteJobKind, const std::string&, const std::optional<std::string>&) {
    gate->opened.wait();
    return outcome;
  };
}

RemoteOperation returning(Status outcome) {
  return [outcome](RemoteJobKind, const std::string&, const std::optional<std::string>&) {
    return outcome;
  };
}

OperationId id_of(std::uint8_t seed) {
  OperationId id{};
  for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(seed + i);
  return id;
}

TEST(RemoteWorker, RefusesWithoutRepositoryPath) {
  FakeHost host;
  host.status_message = "earlier";
  for (auto kind : {RemoteJobKind::Fetch, RemoteJobKind::Pull, RemoteJobKind::Push}) {
    auto started = RemoteWorker::start(host, kind, std::nullopt, std::nullopt);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "remote operation requires a repository");
  }
  EXPECT_FALSE(host.job);
  EXPECT_EQ(host.status_message, "earlier");
}

TEST(RemoteWorker, BusyRefusalLeavesRunningJobUntouched) {
  FakeHost host;
  host.path = "/unused";
  auto gate = std::make_shared<Gate>();
  ASSERT_TRUE(RemoteWorker::start(host, RemoteJobKind::Fetch, std::nullopt, id_of(1), gated(gate)));
  EXPECT_TRUE(RemoteWorker::refuse_if_busy(host));
  EXPECT_EQ(host.status_message, kBusy);

  auto second = RemoteWorker::start(host, RemoteJobKind::Push, "origin", id_of(9),
                                    returning(fail("must never run")));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), kBusy);
  ASSERT_TRUE(host.job);
  EXPECT_EQ(host.job->operation_id, id_of(1));
  EXPECT_FALSE(host.job->result);
  EXPECT_FALSE(host.job->running_reported);
  RemoteWorker::poll(host);
  EXPECT_FALSE(host.job->result);
  EXPECT_EQ(host.reloads, 0);

  gate->open.set_value();
  ASSERT_TRUE(host.wait_for_job());
  EXPECT_TRUE(std::holds_alternative<RemoteJobCompleted>(RemoteWorker::status(host, id_of(1))));
  EXPECT_FALSE(host.job);
  EXPECT_FALSE(RemoteWorker::refuse_if_busy(host));
}

TEST(RemoteWorker, StartClearsStatusAndJobWithoutIdEndsInFirstPollAfterResult) {
  FakeHost host;
  host.path = "/unused";
  host.status_message = "old failure";
  auto gate = std::make_shared<Gate>();
  ASSERT_TRUE(
      RemoteWorker::start(host, RemoteJobKind::Pull, std::nullopt, std::nullopt, gated(gate)));
  EXPECT_FALSE(host.status_message);
  RemoteWorker::poll(host);
  EXPECT_TRUE(host.job);

  gate->open.set_value();
  ASSERT_TRUE(host.wait_for_job());
  RemoteWorker::poll(host);
  EXPECT_FALSE(host.job);
  EXPECT_FALSE(host.status_message);
  EXPECT_EQ(host.reloads, 1);
  RemoteWorker::poll(host);
  EXPECT_EQ(host.reloads, 1);
}

TEST(RemoteWorker, StatusLineShowsTheSentenceAndTheReportTheWholeChain) {
  const Error chain =
      Error::wrap("git fetch origin", Error::wrap("middle", git_error_with_class("leaf", 12, -1)));
  struct Case {
    Error failure;
    std::string status_line;
  };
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
    Status outcome;
    bool completes;
  };
  const Case cases[] = {{{}, true}, {fail("git push origin main: nope"), false}};
  for (const auto& c : cases) {
    FakeHost host;
    host.path = "/unused";
    auto gate = std::make_shared<Gate>();
    const OperationId id = id_of(7);
    ASSERT_TRUE(
        RemoteWorker::start(host, RemoteJobKind::Push, "origin", id, gated(gate, c.outcome)));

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
  const RemoteOperation dying[] = {
      [](RemoteJobKind, const std::string&, const std::optional<std::string>&) -> Status {
        throw std::runtime_error("unexpected");
      },
      [](RemoteJobKind, const std::string&, const std::optional<std::string>&) -> Status {
        throw 42;
      },
      [](RemoteJobKind, const std::string&, const std::optional<std::string>&) -> Status {
        pthread_exit(nullptr);
      },
  };
  for (const auto& operation : dying) {
    FakeHost host;
    host.path = "/unused";
    ASSERT_TRUE(
        RemoteWorker::start(host, RemoteJobKind::Fetch, std::nullopt, std::nullopt, operation));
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
                          const std::optional<std::string>& remote) -> Status {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    seen->set_value(Seen{name, std::this_thread::get_id(), kind, path, remote});
    return {};
  };
  ASSERT_TRUE(RemoteWorker::start(host, RemoteJobKind::Push, "backup", std::nullopt, operation));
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
  testing::RemoteFixture fx(testing::RemoteAccess::GitDaemon);
  const std::string tip = fx.publish("a.txt", "two\n", "second");
  FakeHost host;
  host.path = fx.local().str();

  ASSERT_TRUE(RemoteWorker::start(host, RemoteJobKind::Fetch, std::nullopt, std::nullopt));
  ASSERT_TRUE(host.wait_for_job());
  RemoteWorker::poll(host);
  EXPECT_FALSE(host.status_message) << *host.status_message;
  EXPECT_EQ(testing::trimmed(fx.local().git({"rev-parse", "origin/main"})), tip);

  ASSERT_TRUE(RemoteWorker::start(host, RemoteJobKind::Pull, "origin", std::nullopt));
  ASSERT_TRUE(host.wait_for_job());
  RemoteWorker::poll(host);
  EXPECT_FALSE(host.status_message) << *host.status_message;
  EXPECT_EQ(fx.local().head_id(), tip);

  const std::string mine = fx.local().commit_file("mine.txt", "mine\n", "local work");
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
  const Case cases[] = {
      {vanished, std::nullopt, "no git repository at or above " + vanished + ": "},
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

}  // namespace
}  // namespace git_client
