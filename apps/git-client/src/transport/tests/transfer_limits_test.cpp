#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "remote_fixture.hpp"
#include "smart_transport/transfer_limits.hpp"
#include "transport/fetch.hpp"
#include "transport/git_protocol_transport.hpp"
#include "transport/push.hpp"

namespace git_client {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testing::RemoteAccess;
using testing::RemoteFixture;

class TransferLimitsTest : public ::testing::Test {
 protected:
  // The limits are process-wide, so each test restores the defaults to keep its settings from
  // reaching later tests.
  void TearDown() override { set_transfer_limits(TransferLimits{}); }
};

// Lists pack file names; comparing the set before and after a failed fetch shows whether the fetch
// left a pack behind.
std::set<std::string> pack_files(const std::filesystem::path& git_dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(git_dir / "objects" / "pack")) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST_F(TransferLimitsTest, FetchFromAStalledGitDaemonEndsAtTheInactivityLimit) {
  // Twenty seconds in total but one second of silence, so against a paused daemon the silence
  // limit must fire first.
  set_transfer_limits({milliseconds(20'000), milliseconds(1'000)});
  RemoteFixture fx(RemoteAccess::GitDaemon);
  fx.publish("b.txt", "two\n", "second");
  const auto packs_before = pack_files(fx.local().path() / ".git");
  const std::string tracking_before = fx.local().git({"rev-parse", "origin/main"});

  fx.daemon().pause();
  const auto start = Clock::now();
  auto fetched = fetch_remote(fx.local().str(), std::nullopt);
  const auto took = Clock::now() - start;
  // Resumed before any assertion, because a failing ASSERT returns early and would leave the
  // daemon paused for the fixture's teardown.
  fx.daemon().resume();

  ASSERT_FALSE(fetched);
  EXPECT_NE(fetched.error().full().find("the git:// server sent nothing for 1 s"),
            std::string::npos)
      << fetched.error().full();
  // Ten seconds is far above the one-second silence limit yet well below the twenty-second total,
  // so passing shows the silence limit ended the fetch.
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_EQ(pack_files(fx.local().path() / ".git"), packs_before);
  EXPECT_EQ(fx.local().git({"rev-parse", "origin/main"}), tracking_before);
}

TEST_F(TransferLimitsTest, PushToAStalledGitDaemonEnds) {
  set_transfer_limits({milliseconds(20'000), milliseconds(1'000)});
  RemoteFixture fx(RemoteAccess::GitDaemon);
  fx.local().commit_file("c.txt", "mine\n", "local work");
  fx.daemon().pause();
  const auto start = Clock::now();
  auto pushed = push_branch(fx.local().str(), std::nullopt);
  const auto took = Clock::now() - start;
  fx.daemon().resume();
  ASSERT_FALSE(pushed);
  EXPECT_LT(took, std::chrono::seconds(10));
}

// A server that answers the request with the start of a packet and then one byte every 50 ms:
// never silent, never done.
class TricklingServer {
 public:
  // The port field is left zero, so bind picks a free loopback port and getsockname reads back
  // which one it was.
  TricklingServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(listener_, 4);
    thread_ = std::thread([this] { serve(); });
  }
  // serve checks stop_ every 50 ms both while waiting and while trickling, so join returns within
  // about one interval.
  ~TricklingServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  // Serves at most one client; a 50 ms poll timeout lets it notice stop_ while no client has
  // connected.
  void serve() {
    pollfd entry{listener_, POLLIN, 0};
    while (!stop_ && ::poll(&entry, 1, 50) <= 0) {
    }
    if (stop_) return;
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    char request[512];
    (void)::recv(client, request, sizeof request, 0);
    (void)::send(client, "0fff", 4, MSG_NOSIGNAL);
    // Stops once stop_ is set or a send fails, as it does after the client closes.
    while (!stop_ && ::send(client, "x", 1, MSG_NOSIGNAL) == 1) {
      std::this_thread::sleep_for(milliseconds(50));
    }
    ::close(client);
  }

  int listener_ = -1;
  int port_ = 0;
  // Atomic because the destructor writes it on the test thread while serve reads it on its own
  // thread.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(TransferLimitsTest, AGitServerThatNeverFinishesEndsAtTheOperationLimit) {
  // One second in total but twenty of allowed silence: the trickle keeps the silence limit from
  // ever firing, so only the total limit can end the fetch.
  set_transfer_limits({milliseconds(1'000), milliseconds(20'000)});
  TricklingServer server;
  testing::TempRepo repo;
  repo.commit_file("a.txt", "one\n", "first");
  repo.git({"remote", "add", "origin",
            "git://127.0.0.1:" + std::to_string(server.port()) + "/origin.git"});
  const auto start = Clock::now();
  auto fetched = fetch_remote(repo.str(), std::nullopt);
  ASSERT_FALSE(fetched);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  EXPECT_NE(fetched.error().full().find("the git:// transfer took longer than 1 s"),
            std::string::npos)
      << fetched.error().full();
}

TEST_F(TransferLimitsTest, LocalTransfersStopOnceTheOperationLimitHasPassed) {
  for (RemoteAccess access : {RemoteAccess::Path, RemoteAccess::FileUrl}) {
    RemoteFixture fx(access);
    fx.publish("b.txt", "two\n", "second");
    const auto packs_before = pack_files(fx.local().path() / ".git");
    // A zero total limit is set after publishing, so any local fetch has already run out of time;
    // the defaults come back right away for the retry and the next access type.
    set_transfer_limits({milliseconds(0), milliseconds(20'000)});
    auto fetched = fetch_remote(fx.local().str(), std::nullopt);
    set_transfer_limits(TransferLimits{});
    ASSERT_FALSE(fetched) << testing::access_name(access);
    EXPECT_NE(fetched.error().full().find("the transfer took longer than 0 s"), std::string::npos)
        << fetched.error().full();
    EXPECT_EQ(pack_files(fx.local().path() / ".git"), packs_before);
    // With time left the same fetch goes through.
    EXPECT_TRUE(fetch_remote(fx.local().str(), std::nullopt)) << testing::access_name(access);
  }
}

// Cases cover the default port 9418 being filled in, host= carrying the port only when the URL
// gives one, a ~ path losing its leading slash, an upper-case scheme, and rejection of a missing
// path, an empty host, a non-numeric port, a newline, an embedded NUL and another scheme.
TEST(GitProtocolUrl, SplitsHostPortAndPath) {
  struct Case {
    std::string url;
    bool ok;
    std::string host, port, path, host_parameter;
  };
  const Case cases[] = {
      {"git://example.org/repo.git", true, "example.org", "9418", "/repo.git", "host=example.org"},
      {"git://example.org:9999/a/b.git", true, "example.org", "9999", "/a/b.git",
       "host=example.org:9999"},
      {"git://[::1]:9418/~alice/r.git", true, "::1", "9418", "~alice/r.git", "host=[::1]:9418"},
      {"GIT://h/r", true, "h", "9418", "/r", "host=h"},
      {"git://example.org", false, "", "", "", ""},
      {"git:///repo.git", false, "", "", "", ""},
      {"git://h:port/r", false, "", "", "", ""},
      {"git://h/r\n0000", false, "", "", "", ""},
      {std::string("git://h/r\0x", 10), false, "", "", "", ""},
      {"https://h/r", false, "", "", "", ""},
  };
  for (const auto& c : cases) {
    auto parsed = parse_git_protocol_url(c.url);
    ASSERT_EQ(parsed.has_value(), c.ok) << c.url;
    // Rejected URLs are only checked for failing, since their fields have no meaning.
    if (!c.ok) continue;
    EXPECT_EQ(parsed->host, c.host);
    EXPECT_EQ(parsed->port, c.port);
    EXPECT_EQ(parsed->path, c.path);
    EXPECT_EQ(parsed->host_parameter, c.host_parameter);
  }
}

}  // namespace
}  // namespace git_client
