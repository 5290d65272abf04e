// Fetch, pull and push as the application runs them (registration, context, error chain) over
// the program's own SSH transport against a real sshd and ssh-agent on loopback.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>

#include "testing/ssh_peer.hpp"
#include "testing/temp_repo.hpp"
#include "transport/fetch.hpp"
#include "transport/pull.hpp"
#include "transport/push.hpp"

namespace git_client {
namespace {

namespace fs = std::filesystem;

// Each test gets an isolated home, a key pair held by a running ssh-agent, a bare repository
// served by sshd, and a local repository whose origin points at it over ssh on loopback.
class SshRemoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = testing::isolated_home();
    key_ = testing::make_ed25519_key(keys_.path(), "user");
    upstream_.commit_file("README", "hello\n", "first");
    // The bare server repository is cloned from upstream, so it starts with the README commit and
    // a main branch.
    testing::git(server_repo_.path(), {"clone", "--bare", "-q", upstream_.str(), "."});
    testing::SshServerOptions options;
    options.authorized_keys.push_back(key_.line());
    // Only the generated user key is authorized, so authentication succeeds only through the
    // agent.
    server_.emplace(options);
    agent_.emplace();
    agent_->add(key_);
    // Pointing SSH_AUTH_SOCK at the test agent makes the transport find the key there; TearDown
    // removes it again so later tests do not inherit the socket.
    setenv("SSH_AUTH_SOCK", agent_->socket_path().c_str(), 1);
    local_.git({"remote", "add", "origin",
                "ssh://root@127.0.0.1:" + std::to_string(server_->port()) + server_repo_.str()});
  }
  void TearDown() override { unsetenv("SSH_AUTH_SOCK"); }

  // Writes the server's host key as the only known_hosts entry, replacing anything already there,
  // so host verification passes.
  void trust_server() const {
    fs::create_directories(home_ / ".ssh");
    std::ofstream(home_ / ".ssh" / "known_hosts", std::ios::trunc)
        << server_->known_hosts_line() << "\n";
  }

  fs::path home_;
  testing::TempDir keys_;
  testing::SshKeyPair key_;
  testing::TempRepo upstream_;
  testing::TempDir server_repo_;
  testing::TempRepo local_;
  // Held in optionals because they can only be started in SetUp, once the key and options exist.
  std::optional<testing::SshServer> server_;
  std::optional<testing::SshAgent> agent_;
};

TEST_F(SshRemoteTest, UnknownHostKeyFailsWithTheFetchContext) {
  fs::create_directories(home_ / ".ssh");
  // The file exists but trusts no key, so the server's host key counts as unknown.
  std::ofstream(home_ / ".ssh" / "known_hosts", std::ios::trunc) << "# nobody trusted yet\n";
  auto fetched = fetch_remote(local_.str(), std::nullopt);
  ASSERT_FALSE(fetched);
  // The outermost context names the operation as the user would type it, ahead of the SSH cause.
  EXPECT_EQ(fetched.error().outermost(), "git fetch origin");
  EXPECT_TRUE(fetched.error().full().starts_with("git fetch origin: SSH: unknown SSH host key"))
      << fetched.error().full();
}

TEST_F(SshRemoteTest, FetchPullAndPush) {
  trust_server();
  auto fetched = fetch_remote(local_.str(), std::nullopt);
  ASSERT_TRUE(fetched) << fetched.error().full();
  // A tracking branch gives pull and push their upstream, origin/main.
  local_.git({"checkout", "-q", "-B", "main", "--track", "origin/main"});

  upstream_.commit_file("README", "hello again\n", "second");
  // The second commit goes to the server directly, so the pull has something new to bring in.
  upstream_.git({"push", "-q", server_repo_.str(), "main"});
  auto pulled = pull_branch(local_.str(), std::nullopt);
  ASSERT_TRUE(pulled) << pulled.error().full();
  EXPECT_EQ(local_.read("README"), "hello again\n");

  std::string mine = local_.commit_file("mine.txt", "mine\n", "mine");
  auto pushed = push_branch(local_.str(), std::nullopt);
  ASSERT_TRUE(pushed) << pushed.error().full();
  // The server's main must now be exactly the commit made locally.
  EXPECT_EQ(testing::git(server_repo_.path(), {"rev-parse", "main"}), mine + "\n");
}

}  // namespace
}  // namespace git_client
