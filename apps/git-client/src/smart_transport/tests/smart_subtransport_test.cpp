/*
 * Tests the smart-transport adapter against real `git upload-pack` and `git receive-pack`
 * processes over pipes, with no network involved. Two URL schemes are registered with libgit2:
 * "gctest" builds a stateful transport and "gctestrpc" a stateless one. A global Scenario pointer,
 * set in SetUp and cleared in TearDown, tells the transport which failure to inject and records
 * each action, close and free. with_context opens the local repository and its "origin" remote and
 * either enters the repository configuration into TransportContext or skips that. It then runs one
 * libgit2 call and returns the call's code with libgit2's last error message and class.
 */
#include "smart_transport/smart_subtransport.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "testing/process.hpp"
#include "testing/temp_repo.hpp"
#include "smart_transport/transport_context.hpp"

namespace git_client {
namespace {

// A real Git service peer without a network: `git upload-pack` or `git receive-pack` on a local
// repository, spoken to through pipes, the way the SSH transport speaks to the remote command.
class ServiceProcessStream : public SmartStream {
 public:
  // Runs git with `git_args`; reads hand out `prefix` before the command's output.
  ServiceProcessStream(std::vector<std::string> git_args, std::string prefix, bool fail_reads)
      : prefix_(std::move(prefix)), fail_reads_(fail_reads) {
    // to_child carries bytes to the service's stdin and from_child carries its stdout back.
    int to_child[2], from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    testing::BackgroundOptions options;
    options.stdin_fd = to_child[0];
    options.stdout_fd = from_child[1];
    std::vector<std::string> args = {"git"};
    args.insert(args.end(), git_args.begin(), git_args.end());
    process_ = std::make_unique<testing::BackgroundProcess>(args, options);
    ::close(to_child[0]);
    ::close(from_child[1]);
    // Closing the child's ends first leaves the service as their only holder, so a read returns 0
    // once the service exits.
    to_child_ = to_child[1];
    from_child_ = from_child[0];
    if (process_->pid() <= 0) throw std::runtime_error("spawn failed");
  }
  // Closing the pipes before stopping the process gives the service end of input before SIGTERM is
  // sent.
  ~ServiceProcessStream() override {
    ::close(to_child_);
    ::close(from_child_);
    process_->stop(SIGTERM, std::chrono::seconds(30));
  }
  // Injected failures use the class the failure table expects as GIT_ERROR_NET. The prefix is
  // served in pieces of at most `size` bytes, so a 35-byte prefix read with size 16 yields 16, 16
  // and then 3 bytes before any service output.
  TransportResult<size_t> read(char* buffer, size_t size) override {
    if (fail_reads_) return std::unexpected(TransportError{"pipe read failed", 12, -2});
    if (!prefix_.empty()) {
      size_t count = std::min(size, prefix_.size());
      std::memcpy(buffer, prefix_.data(), count);
      prefix_.erase(0, count);
      return count;
    }
    ssize_t got;
    do {
      got = ::read(from_child_, buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::unexpected(TransportError{std::strerror(errno), 12, -2});
    return static_cast<size_t>(got);
  }
  // Loops because write may accept only part of the buffer. Since SetUp ignores SIGPIPE, writing
  // to an exited service returns an error here instead of ending the test.
  TransportResult<void> write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t put = ::write(to_child_, bytes.data(), bytes.size());
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return std::unexpected(TransportError{std::strerror(errno), 12, -2});
      bytes.remove_prefix(static_cast<size_t>(put));
    }
    return {};
  }

 private:
  std::string prefix_;
  std::unique_ptr<testing::BackgroundProcess> process_;
  int to_child_ = -1;
  int from_child_ = -1;
  bool fail_reads_;
};

// What the test's transport does and what libgit2 asked of it.
struct Scenario {
  // Action fails the action call, Read fails every read, Throw throws from action, and EndOfStream
  // hands out a stream that produces no output.
  enum class Failure { None, Action, Read, Throw, EndOfStream } failure = Failure::None;
  std::vector<SmartService> actions;
  int closes = 0;
  int frees = 0;
};
// A global, because libgit2 passes the factory only its registration parameter.
Scenario* scenario = nullptr;

class ServiceProcessTransport : public SmartTransport {
 public:
  explicit ServiceProcessTransport(bool stateless) : stateless_(stateless) {}
  // Counting frees lets a test check that libgit2 released exactly one transport instance.
  ~ServiceProcessTransport() override { ++scenario->frees; }
  TransportResult<std::unique_ptr<SmartStream>> action(const std::string& url,
                                                       SmartService service) override {
    scenario->actions.push_back(service);
    if (scenario->failure == Scenario::Failure::Action) {
      return std::unexpected(TransportError{"the remote said no", 0, -1});
    }
    if (scenario->failure == Scenario::Failure::Throw) throw std::runtime_error("thrown inside");
    std::string path = url.substr(url.find("://") + 3);
    bool upload = service == SmartService::UploadPackLs || service == SmartService::UploadPack;
    bool fail_reads = scenario->failure == Scenario::Failure::Read;
    // `git config --get` on an unset key prints nothing, so the first read already sees end of
    // stream.
    if (scenario->failure == Scenario::Failure::EndOfStream) {
      return std::make_unique<ServiceProcessStream>(
          std::vector<std::string>{"config", "--get", "gctest.nothing"}, "", false);
    }
    std::string program = upload ? "upload-pack" : "receive-pack";
    // In stateful mode, one service process carries both the listing and the pack exchange.
    if (!stateless_) {
      return std::make_unique<ServiceProcessStream>(std::vector<std::string>{program, path}, "",
                                                    fail_reads);
    }
    // Each stateless request is a process of its own; a listing starts with the service line
    // the way a smart HTTP server sends it.
    if (service == SmartService::UploadPackLs || service == SmartService::ReceivePackLs) {
      // A pkt-line length is four hex digits that count themselves: "# service=git-upload-pack\n"
      // is 26 bytes, so the prefix is "001e". The "0000" flush follows it, and the 5-byte array
      // holds the digits plus the terminating NUL.
      std::string service_line = "# service=git-" + program + "\n";
      char length[5];
      std::snprintf(length, sizeof length, "%04zx", service_line.size() + 4);
      return std::make_unique<ServiceProcessStream>(
          std::vector<std::string>{program, "--stateless-rpc", "--advertise-refs", path},
          length + service_line + "0000", fail_reads);
    }
    return std::make_unique<ServiceProcessStream>(
        std::vector<std::string>{program, "--stateless-rpc", path}, "", fail_reads);
  }
  TransportResult<void> close() override {
    ++scenario->closes;
    return {};
  }

 private:
  bool stateless_;
};

// A non-null param selects stateless mode. Without a context, the factory fails before any
// transport exists, so no action is recorded.
int service_process_factory(git_transport** out, git_remote* owner, void* param) {
  // The same first step as the program's own factories.
  auto config = TransportContext::current_config();
  if (!config) return report_transport_error(transport_error_from(config.error()));
  bool stateless = param != nullptr;
  return make_smart_transport(out, owner, std::make_unique<ServiceProcessTransport>(stateless),
                              stateless ? SmartMode::Stateless : SmartMode::Stateful);
}

class SmartSubtransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_libgit2();
    // libgit2 writes a final flush to the stream when it closes a push, after receive-pack may
    // have exited: that write must fail, not kill the test.
    signal(SIGPIPE, SIG_IGN);
    // The static initialiser runs once per process, so later tests do not register the schemes
    // again.
    static bool registered = [] {
      // Only the marker's non-null address matters, and being static keeps it valid for as long as
      // the registration lasts.
      static int stateless_marker = 1;
      return git_transport_register("gctest", service_process_factory, nullptr) == 0 &&
             git_transport_register("gctestrpc", service_process_factory, &stateless_marker) == 0;
    }();
    ASSERT_TRUE(registered);
    scenario = &scenario_;
    // The bare repository cloned from origin is the remote, and the local repository reaches it
    // through the gctest scheme.
    origin_.commit_file("a.txt", "one\n", "first");
    testing::git(bare_.path(), {"clone", "--bare", "-q", origin_.str(), "."});
    local_.git({"remote", "add", "origin", "gctest://" + bare_.str()});
  }
  void TearDown() override { scenario = nullptr; }

  struct Outcome {
    int rc;
    std::string message;
    int error_class;
  };
  // With `enter` false, the configuration is freed unused, so the factory finds the thread's slot
  // empty.
  Outcome with_context(const std::function<int(git_remote*)>& call, bool enter = true) {
    git_repository* raw = nullptr;
    EXPECT_EQ(git_repository_open(&raw, local_.str().c_str()), 0);
    RepositoryPtr repo(raw);
    git_remote* remote_raw = nullptr;
    EXPECT_EQ(git_remote_lookup(&remote_raw, repo.get(), "origin"), 0);
    RemotePtr remote(remote_raw);
    git_config* config = nullptr;
    EXPECT_EQ(git_repository_config(&config, repo.get()), 0);
    // Clearing first keeps an error left over from setup from being reported as the call's error.
    // A class of -1 in the Outcome means no error was set.
    git_error_clear();
    int rc;
    if (enter) {
      auto guard = TransportContext::enter(ConfigPtr(config));
      rc = call(remote.get());
    } else {
      git_config_free(config);
      rc = call(remote.get());
    }
    const ::git_error* last = git_error_last();
    return {rc, last ? last->message : "", last ? last->klass : -1};
  }
  Outcome fetch(bool enter = true) {
    return with_context(
        [](git_remote* remote) { return git_remote_fetch(remote, nullptr, nullptr, nullptr); },
        enter);
  }

  Scenario scenario_;
  testing::TempRepo origin_;
  testing::TempDir bare_;
  testing::TempRepo local_;
};

// In stateful mode, the pack exchange reuses the listing stream, so the only recorded service is
// UploadPackLs and exactly one transport is freed.
TEST_F(SmartSubtransportTest, StatefulFetchCarriesListingAndPackOnOneStream) {
  auto outcome = fetch();
  ASSERT_EQ(outcome.rc, 0) << outcome.message;
  EXPECT_EQ(local_.git({"rev-parse", "refs/remotes/origin/main"}), origin_.head_id() + "\n");
  // Every stream the adapter opened came from a listing action; the pack exchange reused it.
  ASSERT_FALSE(scenario_.actions.empty());
  for (auto service : scenario_.actions) EXPECT_EQ(service, SmartService::UploadPackLs);
  EXPECT_EQ(scenario_.frees, 1);
}

TEST_F(SmartSubtransportTest, StatefulPushSendsThePackOverTheListingStream) {
  // Matching local main to the bare repository first makes the new commit a fast-forward push.
  local_.git({"fetch", "-q", bare_.str(), "main:refs/remotes/origin/main"});
  local_.git({"reset", "-q", "--hard", "refs/remotes/origin/main"});
  std::string pushed = local_.commit_file("b.txt", "two\n", "second");
  auto outcome = with_context([](git_remote* remote) {
    char refspec[] = "refs/heads/main:refs/heads/main";
    char* specs[] = {refspec};
    git_strarray refspecs{specs, 1};
    return git_remote_push(remote, &refspecs, nullptr);
  });
  ASSERT_EQ(outcome.rc, 0) << outcome.message;
  EXPECT_EQ(testing::git(bare_.path(), {"rev-parse", "main"}), pushed + "\n");
  ASSERT_FALSE(scenario_.actions.empty());
  EXPECT_EQ(scenario_.actions.front(), SmartService::ReceivePackLs);
  for (auto service : scenario_.actions) {
    EXPECT_TRUE(service == SmartService::ReceivePackLs || service == SmartService::UploadPackLs);
  }
}

// A thrown exception is expected to arrive prefixed with "transport failure: " and with class 0.
// Injected read failures keep the stream's class.
TEST_F(SmartSubtransportTest, FailuresReachLibgit2WithTheirMessageAndClass) {
  struct Row {
    Scenario::Failure failure;
    std::string message;
    int error_class;
  };
  std::vector<Row> rows = {
      {Scenario::Failure::Action, "the remote said no", 0},
      {Scenario::Failure::Read, "pipe read failed", GIT_ERROR_NET},
      {Scenario::Failure::Throw, "transport failure: thrown inside", 0},
  };
  // A stream that ends at once leaves libgit2 to report the early end itself.
  scenario_ = Scenario{};
  scenario_.failure = Scenario::Failure::EndOfStream;
  auto early_end = fetch();
  EXPECT_LT(early_end.rc, 0);
  EXPECT_FALSE(early_end.message.empty());
  for (const auto& row : rows) {
    // Resetting per row keeps the actions and counts from earlier rows out of this row's checks.
    scenario_ = Scenario{};
    scenario_.failure = row.failure;
    auto outcome = fetch();
    EXPECT_LT(outcome.rc, 0);
    EXPECT_EQ(outcome.message, row.message);
    EXPECT_EQ(outcome.error_class, row.error_class);
  }
}

// A stateless fetch needs a listing request and at least one pack request, each on a stream of its
// own.
TEST_F(SmartSubtransportTest, StatelessFetchOpensAStreamPerRequest) {
  local_.git({"remote", "set-url", "origin", "gctestrpc://" + bare_.str()});
  auto outcome = fetch();
  ASSERT_EQ(outcome.rc, 0) << outcome.message;
  EXPECT_EQ(local_.git({"rev-parse", "refs/remotes/origin/main"}), origin_.head_id() + "\n");
  ASSERT_GE(scenario_.actions.size(), 2u);
  EXPECT_EQ(scenario_.actions.front(), SmartService::UploadPackLs);
  EXPECT_EQ(scenario_.actions.back(), SmartService::UploadPack);
}

// The factory's own error message reaches libgit2 with code -1 and class 0.
TEST_F(SmartSubtransportTest, FactoryWithoutContextFailsWithItsOwnMessage) {
  auto outcome = fetch(/*enter=*/false);
  EXPECT_EQ(outcome.rc, -1);
  EXPECT_EQ(outcome.message, "network operation has no repository context");
  EXPECT_EQ(outcome.error_class, 0);
  EXPECT_TRUE(scenario_.actions.empty());
}

}  // namespace
}  // namespace git_client
