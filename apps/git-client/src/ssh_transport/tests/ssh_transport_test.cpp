/*
 * Tests the SSH transport end to end against a local SSH server and agent, and also drive the
 * SshSession beneath it directly. SetUp registers the "ssh" scheme with libgit2 once per process,
 * resets the global SSH limits, makes two ed25519 keys, and clones a one-commit upstream into a
 * bare server repository. A test must call start() before any fetch: it launches the server and
 * agent, points SSH_AUTH_SOCK at the agent, trusts the server's host key and adds the "origin"
 * remote. fetch and push go through run_with_context, which keeps the failure text and class.
 * Counts of server log lines show how many connections authenticated and ended.
 */
#include "ssh_transport/ssh_transport.hpp"

#include <git2/sys/transport.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "common/git_handles.hpp"
#include "ssh_transport/ssh_session.hpp"
#include "testing/process.hpp"
#include "testing/scoped_env.hpp"
#include "testing/ssh_peer.hpp"
#include "testing/temp_repo.hpp"
#include "smart_transport/transport_context.hpp"

namespace git_client {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

using testing::ScopedEnv;

// rc is the libgit2 return value; message and error_class are filled only when rc is nonzero, so a
// success keeps an empty message and class -1.
struct Outcome {
  int rc = 0;
  std::string message;
  int error_class = -1;
};

// The operation as the fetch and push code run it: the repository's configuration entered as the
// thread's transport context around the libgit2 network call.
Outcome run_with_context(const fs::path& repo_path, const std::function<int(git_remote*)>& call) {
  git_repository* raw_repo = nullptr;
  EXPECT_EQ(git_repository_open(&raw_repo, repo_path.c_str()), 0);
  RepositoryPtr repo(raw_repo);
  git_remote* raw_remote = nullptr;
  EXPECT_EQ(git_remote_lookup(&raw_remote, repo.get(), "origin"), 0);
  RemotePtr remote(raw_remote);
  git_config* config = nullptr;
  EXPECT_EQ(git_repository_config(&config, repo.get()), 0);
  // Clears any error left by the setup calls above, so an old error cannot be reported as this
  // call's failure.
  git_error_clear();
  Outcome outcome;
  {
    // The block ends the guard right after the network call, so the repository's configuration is
    // the thread's transport context only while libgit2 runs.
    auto guard = TransportContext::enter(ConfigPtr(config));
    outcome.rc = call(remote.get());
  }
  // The last libgit2 error is read only for a failed call; a successful call may still leave an
  // unrelated error behind.
  if (const ::git_error* last = git_error_last(); last != nullptr && outcome.rc != 0) {
    outcome.message = last->message;
    outcome.error_class = last->klass;
  }
  return outcome;
}

Outcome fetch(const fs::path& repo_path) {
  return run_with_context(repo_path, [](git_remote* remote) {
    return git_remote_fetch(remote, nullptr, nullptr, nullptr);
  });
}

Outcome push(const fs::path& repo_path, const std::string& refspec) {
  return run_with_context(repo_path, [&](git_remote* remote) {
    // git_strarray takes non-const char*, so the refspec is copied into a local string that lives
    // until git_remote_push returns.
    std::string spec = refspec;
    char* specs[] = {spec.data()};
    git_strarray refspecs{specs, 1};
    return git_remote_push(remote, &refspecs, nullptr);
  });
}

class SshTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_libgit2();
    home_ = testing::isolated_home();
    // Because the result is static, registration runs only in the first SetUp of the process, and
    // later tests reuse its result.
    static bool registered = git_transport_register("ssh", ssh_transport_factory, nullptr) == 0;
    ASSERT_TRUE(registered);
    // The limits are process-wide; resetting them here and in TearDown keeps one test's short
    // timeouts out of the next test.
    set_ssh_limits(SshLimits{});
    user_key_ = testing::make_ed25519_key(keys_.path(), "user_ed25519");
    stranger_key_ = testing::make_ed25519_key(keys_.path(), "stranger_ed25519");

    upstream_.commit_file("README", "hello\n", "first");
    // The bare server repository gets the upstream's single commit on main, which fetch tests
    // compare against.
    testing::git(server_repo_.path(), {"clone", "--bare", "-q", upstream_.str(), "."});
  }

  void TearDown() override { set_ssh_limits(SshLimits{}); }

  // Starts the server and an agent; the agent holds `agent_keys`, the server accepts `authorized`.
  void start(const std::vector<testing::SshKeyPair>& agent_keys,
             const std::vector<testing::SshKeyPair>& authorized, std::string force_command = "") {
    testing::SshServerOptions options;
    for (const auto& key : authorized) options.authorized_keys.push_back(key.line());
    options.force_command = std::move(force_command);
    // The server, agent and environment are optionals so that each test chooses the keys and
    // forced command before anything starts.
    server_.emplace(options);
    agent_.emplace();
    for (const auto& key : agent_keys) agent_->add(key);
    // SSH_AUTH_SOCK stays pointed at this agent until the fixture is destroyed; inner ScopedEnv
    // values in tests override it for their block only.
    agent_env_.emplace("SSH_AUTH_SOCK", agent_->socket_path());
    // Only this server's host key is trusted at first; HostTrustFailures rewrites the file for
    // each case.
    write_known_hosts(server_->known_hosts_line() + "\n");
    local_.git({"remote", "add", "origin", url(server_repo_.str())});
  }

  void write_known_hosts(const std::string& text) {
    fs::create_directories(home_ / ".ssh");
    // Truncating means each write replaces the whole file rather than adding to the previous
    // contents.
    std::ofstream(home_ / ".ssh" / "known_hosts", std::ios::trunc) << text;
  }

  std::string url(const std::string& path) const {
    // Uses the server's port, so this is valid only after start().
    return "ssh://root@127.0.0.1:" + std::to_string(server_->port()) + path;
  }

  // Builds the target that SshSessionTest hands to SshSession::open, with the given shell command
  // in place of a Git command.
  SshTarget target(const std::string& command) const {
    SshTarget t;
    t.username = "root";
    t.host = "127.0.0.1";
    t.port = server_->port();
    t.path = server_repo_.str();
    t.command = command;
    return t;
  }

  std::string server_head() const {
    // rev-parse output ends in a newline, which is why comparisons with commit ids add "\n".
    return testing::git(server_repo_.path(), {"rev-parse", "main"});
  }

  fs::path home_;
  testing::TempDir keys_;
  testing::SshKeyPair user_key_;
  testing::SshKeyPair stranger_key_;
  testing::TempRepo upstream_;
  testing::TempDir server_repo_;
  testing::TempRepo local_;
  std::optional<testing::SshServer> server_;
  std::optional<testing::SshAgent> agent_;
  std::optional<ScopedEnv> agent_env_;
};

TEST_F(SshTransportTest, FetchUsesOneConnectionAndEndsItPolitely) {
  start({user_key_}, {user_key_});
  auto outcome = fetch(local_.path());
  ASSERT_EQ(outcome.rc, 0) << outcome.message;
  EXPECT_EQ(local_.git({"rev-parse", "refs/remotes/origin/main"}), server_head());
  // The server logs the end of the operation after the client has returned, so the test waits for
  // that line before counting.
  ASSERT_TRUE(server_->wait_for_log("Git operation finished")) << server_->log();
  EXPECT_EQ(server_->count_in_log("Accepted publickey"), 1u) << server_->log();
  EXPECT_EQ(server_->count_in_log("Git operation finished"), 1u) << server_->log();
  EXPECT_NE(server_->log().find(":11: Git operation finished"), std::string::npos);
}

TEST_F(SshTransportTest, FastForwardPullAfterFetch) {
  start({user_key_}, {user_key_});
  ASSERT_EQ(fetch(local_.path()).rc, 0);
  local_.git({"checkout", "-q", "-B", "main", "--track", "origin/main"});
  // Someone else pushes a new commit to the server.
  upstream_.commit_file("README", "hello again\n", "second");
  upstream_.git({"push", "-q", server_repo_.str(), "main"});
  auto outcome = fetch(local_.path());
  ASSERT_EQ(outcome.rc, 0) << outcome.message;
  local_.git({"merge", "-q", "--ff-only", "origin/main"});
  EXPECT_EQ(local_.head_id() + "\n", server_head());
  EXPECT_EQ(local_.read("README"), "hello again\n");
}

TEST_F(SshTransportTest, PushSendsTheBranch) {
  start({user_key_}, {user_key_});
  ASSERT_EQ(fetch(local_.path()).rc, 0);
  local_.git({"checkout", "-q", "-B", "main", "origin/main"});
  // A 300,000-byte file makes the push carry a pack of real size rather than a few bytes.
  std::string pushed = local_.commit_file("new.txt", std::string(300000, 'x'), "big file");
  auto outcome = push(local_.path(), "refs/heads/main:refs/heads/main");
  ASSERT_EQ(outcome.rc, 0) << outcome.message;
  EXPECT_EQ(server_head(), pushed + "\n");
  // One connection for the fetch before, one for the push, each ended once.
  EXPECT_EQ(server_->count_in_log("Accepted publickey"), 2u) << server_->log();
  // Polls for up to 100 × 20 ms = 2 s, because the second "finished" line can appear after push
  // returns.
  for (int i = 0; i < 100 && server_->count_in_log("Git operation finished") < 2; ++i) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_EQ(server_->count_in_log("Git operation finished"), 2u) << server_->log();
}

TEST_F(SshTransportTest, RsaKeyInTheAgentAuthenticates) {
  // The agent offers a key the server does not know before the RSA key it accepts.
  start({stranger_key_, testing::shared_rsa_key()}, {testing::shared_rsa_key()});
  auto outcome = fetch(local_.path());
  ASSERT_EQ(outcome.rc, 0) << outcome.message;
  EXPECT_TRUE(server_->wait_for_log("Accepted publickey for root"));
  EXPECT_NE(server_->log().find("RSA SHA256:"), std::string::npos) << server_->log();
}

TEST_F(SshTransportTest, ScpLikeAddressReachesTheTransport) {
  start({user_key_}, {user_key_});
  // An scp-like address always means port 22; the transport refuses the path before connecting.
  local_.git({"remote", "set-url", "origin", "root@127.0.0.1:-upload"});
  auto outcome = fetch(local_.path());
  EXPECT_EQ(outcome.message, "SSH: invalid SSH host, username, or repository path");
}

TEST_F(SshTransportTest, HostTrustFailures) {
  start({user_key_}, {user_key_});
  const std::string host = "[127.0.0.1]:" + std::to_string(server_->port());
  struct Row {
    std::string known_hosts;
    std::string message;
  };
  // The fingerprint as ssh-keygen prints it: "256 SHA256:… comment (ED25519)".
  auto keygen = testing::run_process(
      {"ssh-keygen", "-lf", server_->host_key().private_key.string() + ".pub"});
  ASSERT_EQ(keygen.exit_status, 0) << keygen.err;
  // Takes the second space-separated field, e.g. "256 SHA256:abc user (ED25519)" gives
  // "SHA256:abc".
  const std::string fingerprint =
      keygen.out.substr(keygen.out.find(' ') + 1,
                        keygen.out.find(' ', keygen.out.find(' ') + 1) - keygen.out.find(' ') - 1);
  ASSERT_TRUE(fingerprint.starts_with("SHA256:")) << keygen.out;
  const std::string command =
      "ssh-keyscan -p " + std::to_string(server_->port()) + " 127.0.0.1 >> ~/.ssh/known_hosts";
  const std::string advice = ". The server's ssh-ed25519 key is " + fingerprint +
                             "; after checking it, trust it with: " + command;
  // Row two names the host without the port, so it does not match and the key stays unknown. Rows
  // three to five put a bad entry before a correct one, and the failure is still reported.
  const Row rows[] = {
      {"# nothing trusted\n",
       "SSH: unknown SSH host key; verify and add it to ~/.ssh/known_hosts first" + advice},
      {"127.0.0.1 " + server_->host_key().line() + "\n",
       "SSH: unknown SSH host key; verify and add it to ~/.ssh/known_hosts first" + advice},
      {host + " " + stranger_key_.line() + "\n" + server_->known_hosts_line() + "\n",
       "SSH: The server key changed at line 1"},
      {"@revoked * " + server_->host_key().line() + "\n" + server_->known_hosts_line() + "\n",
       "SSH: SSH host key is explicitly revoked"},
      {"@revoked *\n" + server_->known_hosts_line() + "\n", "SSH: malformed revoked SSH host key"},
  };
  for (const auto& row : rows) {
    write_known_hosts(row.known_hosts);
    auto outcome = fetch(local_.path());
    EXPECT_EQ(outcome.rc, -1);
    EXPECT_EQ(outcome.message, row.message);
    // These trust failures carry error class 0, unlike the GIT_ERROR_NET of remote and timeout
    // failures.
    EXPECT_EQ(outcome.error_class, 0);
  }
  fs::remove(home_ / ".ssh" / "known_hosts");
  EXPECT_EQ(fetch(local_.path()).message,
            "SSH: cannot read ~/.ssh/known_hosts; trust the server explicitly first" + advice);
  // None of the trust failures got as far as user authentication.
  EXPECT_EQ(server_->count_in_log("Accepted publickey"), 0u);

  // The advised command, run as shown, makes the server trusted.
  testing::ProcessOptions in_home;
  // HOME is set to the isolated home so that "~" in the advised command writes to the file the
  // transport reads.
  in_home.env["HOME"] = home_.string();
  auto shell = testing::run_process({"sh", "-c", command}, in_home);
  ASSERT_EQ(shell.exit_status, 0) << shell.err;
  auto trusted = fetch(local_.path());
  EXPECT_EQ(trusted.rc, 0) << trusted.message;
}

TEST_F(SshTransportTest, AgentFailures) {
  const std::string no_key =
      "SSH: SSH agent has no accepted public-key identity; add your key to the agent with ssh-add";
  // The agent holds only a key the server does not accept.
  start({stranger_key_}, {user_key_});
  EXPECT_EQ(fetch(local_.path()).message, no_key);
  {
    testing::SshAgent empty_agent;
    ScopedEnv env("SSH_AUTH_SOCK", empty_agent.socket_path());
    EXPECT_EQ(fetch(local_.path()).message, no_key);
    // Following the advice is enough.
    empty_agent.add(user_key_);
    auto added = fetch(local_.path());
    EXPECT_EQ(added.rc, 0) << added.message;
  }
  {
    // nullopt unsets the variable, which gives the same message as a socket path that does not
    // exist.
    ScopedEnv env("SSH_AUTH_SOCK", std::nullopt);
    EXPECT_EQ(fetch(local_.path()).message, "SSH: cannot connect to SSH agent");
  }
  {
    ScopedEnv env("SSH_AUTH_SOCK", (keys_.path() / "no-such-socket").string());
    EXPECT_EQ(fetch(local_.path()).message, "SSH: cannot connect to SSH agent");
  }
}

TEST_F(SshTransportTest, CustomSshCommandsAreRefusedBeforeAnyConnection) {
  start({user_key_}, {user_key_});
  const std::string refused = "custom SSH commands are unsupported by the built-in SSH transport";
  {
    // GIT_SSH is refused even when it is set to an empty value.
    ScopedEnv env("GIT_SSH", "");
    EXPECT_EQ(fetch(local_.path()).message, refused);
  }
  {
    ScopedEnv env("GIT_SSH_COMMAND", "ssh -v");
    EXPECT_EQ(fetch(local_.path()).message, refused);
  }
  // core.sshCommand set in the repository configuration is refused the same way, even when empty.
  local_.git({"config", "core.sshCommand", ""});
  EXPECT_EQ(fetch(local_.path()).message, refused);
  // None of the three attempts opened a connection to the server.
  EXPECT_EQ(server_->count_in_log("Connection from"), 0u) << server_->log();
}

TEST_F(SshTransportTest, LeadingDashIsRefusedBeforeAnyConnection) {
  start({user_key_}, {user_key_});
  const std::string port = std::to_string(server_->port());
  // Puts a leading dash in the username, the host and the scp-like path in turn.
  for (const std::string& address : std::vector<std::string>{
           "ssh://-oProxyCommand=x@127.0.0.1:" + port + "/r",
           "ssh://root@-oProxyCommand=x:" + port + "/r", "root@127.0.0.1:-x"}) {
    local_.git({"remote", "set-url", "origin", address});
    EXPECT_EQ(fetch(local_.path()).message, "SSH: invalid SSH host, username, or repository path")
        << address;
  }
  EXPECT_EQ(server_->count_in_log("Connection from"), 0u) << server_->log();
}

TEST_F(SshTransportTest, MissingRepositoryOnTheServer) {
  start({user_key_}, {user_key_});
  local_.git({"remote", "set-url", "origin", url("/no/such/repository.git")});
  auto outcome = fetch(local_.path());
  // git on the server exits with 128 for a missing repository; the transport reports it as a
  // network-class error.
  EXPECT_EQ(outcome.message, "remote Git command exited with status 128");
  EXPECT_EQ(outcome.error_class, GIT_ERROR_NET);
}

TEST_F(SshTransportTest, SilentCommandTimesOutThroughTheReadBound) {
  // The forced command takes the place of the Git command and sends nothing, so only the read
  // timeout can end the fetch.
  start({user_key_}, {user_key_}, "sleep 5");
  set_ssh_limits(SshLimits{milliseconds(30'000), milliseconds(500), milliseconds(2'000)});
  auto outcome = fetch(local_.path());
  EXPECT_EQ(outcome.message, "SSH read timed out");
  EXPECT_EQ(outcome.error_class, GIT_ERROR_NET);
}

TEST_F(SshTransportTest, ServerThatNeverAnswersTimesOutThroughTheConnectionBound) {
  start({user_key_}, {user_key_});
  testing::SilentTcpServer silent;
  set_ssh_limits(SshLimits{milliseconds(500), milliseconds(60'000), milliseconds(2'000)});
  local_.git({"remote", "set-url", "origin",
              "ssh://root@127.0.0.1:" + std::to_string(silent.port()) + "/r.git"});
  // The fetch is expected to end with the connection-or-authentication timeout and not with the
  // longer limit.
  EXPECT_EQ(fetch(local_.path()).message, "SSH: SSH connection or authentication timed out");
}

TEST_F(SshTransportTest, ClosedPortReportsTheLibraryError) {
  start({user_key_}, {user_key_});
  uint16_t port;
  {
    // The listener closes at the end of the block, so the test expects nothing to accept on its
    // port afterwards.
    testing::SilentTcpServer released;
    port = released.port();
  }
  local_.git(
      {"remote", "set-url", "origin", "ssh://root@127.0.0.1:" + std::to_string(port) + "/r"});
  auto message = fetch(local_.path()).message;
  // The exact library text can vary, so the test only requires the "SSH: " prefix followed by some
  // detail.
  EXPECT_TRUE(message.starts_with("SSH: ")) << message;
  EXPECT_NE(message, "SSH: ");
}

// The session underneath the stream, driven with shell commands on the same server.
class SshSessionTest : public SshTransportTest {
 protected:
  // Returns null when the open fails, after recording a non-fatal failure; callers ASSERT on the
  // result.
  std::shared_ptr<SshSession> open(const std::string& command, SshLimits limits = SshLimits{}) {
    auto session = SshSession::open(target(command), home_ / ".ssh" / "known_hosts", limits);
    EXPECT_TRUE(session) << session.error().text();
    return session ? *session : nullptr;
  }
  // Reads chunk-sized pieces until a zero-length read ends the stream. An error is appended in
  // angle brackets, so data and failure compare as one string, e.g. "partial<remote Git command
  // exited with status 3>".
  std::string read_all(SshSession& session, size_t chunk) {
    std::string out;
    std::string buffer(chunk, '\0');
    for (;;) {
      auto got = session.read(buffer.data(), buffer.size());
      if (!got) return out + "<" + got.error().message + ">";
      if (*got == 0) return out;
      out.append(buffer.data(), *got);
    }
  }
};

TEST_F(SshSessionTest, DataIsHandedOutOverSeveralReads) {
  start({user_key_}, {user_key_});
  auto session = open("printf abcdefg; exit 0");
  ASSERT_TRUE(session);
  char buffer[3];
  auto first = session->read(buffer, 3);
  ASSERT_TRUE(first);
  EXPECT_EQ(std::string(buffer, *first), "abc");
  // A zero-size read returns 0 without ending the stream, as the following "defg" shows.
  EXPECT_EQ(*session->read(buffer, 0), 0u);
  EXPECT_EQ(read_all(*session, 3), "defg");
  EXPECT_EQ(*session->read(buffer, 3), 0u);
}

TEST_F(SshSessionTest, ExitStatusAndSignal) {
  start({user_key_}, {user_key_});
  struct Row {
    std::string command;
    std::string result;
  };
  const Row rows[] = {
      {"printf out; echo err >&2; exit 0", "out"},
      {"printf partial; exit 3", "partial<remote Git command exited with status 3>"},
      {"kill -9 $$", "<remote rejected or terminated the Git command>"},
  };
  for (const auto& row : rows) {
    auto session = open(row.command);
    ASSERT_TRUE(session);
    EXPECT_EQ(read_all(*session, 4096), row.result) << row.command;
  }
}

TEST_F(SshSessionTest, LargeWritesAndReadsPassTheWindows) {
  start({user_key_}, {user_key_});
  // The command hashes 3,000,000 bytes of input, then sends 5,000,000 zero bytes, so large
  // transfers go in both directions.
  auto session = open("head -c 3000000 | sha256sum; head -c 5000000 /dev/zero");
  ASSERT_TRUE(session);
  std::string payload(3'000'000, 'q');
  ASSERT_TRUE(session->write_all(payload));
  std::string echoed = read_all(*session, 65536);
  testing::ProcessOptions options;
  options.stdin_text = payload;
  auto expected = testing::run_process({"sha256sum"}, options).out;
  ASSERT_GE(echoed.size(), expected.size());
  EXPECT_EQ(echoed.substr(0, expected.size()), expected);
  // The output is the hash line followed by exactly 5,000,000 bytes.
  EXPECT_EQ(echoed.size(), expected.size() + 5'000'000);
}

TEST_F(SshSessionTest, StalledSendingTimesOutThroughTheWriteBound) {
  start({user_key_}, {user_key_});
  // The command never reads its input, so the server's window closes.
  auto session =
      open("sleep 3", SshLimits{milliseconds(30'000), milliseconds(500), milliseconds(2'000)});
  ASSERT_TRUE(session);
  // 32 << 20 is 33,554,432 bytes, sent to a command that never reads its input.
  auto write = session->write_all(std::string(32 << 20, 'w'));
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().message, "SSH write timed out");
  EXPECT_EQ(write.error().error_class, GIT_ERROR_NET);
}

TEST_F(SshSessionTest, ShutdownHappensOnceAndEndsTheStream) {
  start({user_key_}, {user_key_});
  auto session = open("cat");
  ASSERT_TRUE(session);
  session->shutdown();
  // A second shutdown must do nothing more; the server log later shows one end of the operation.
  session->shutdown();
  char buffer[8];
  EXPECT_EQ(*session->read(buffer, sizeof buffer), 0u);
  auto write = session->write_all("data");
  ASSERT_FALSE(write);
  // After shutdown, reads report end of stream but writes fail.
  EXPECT_EQ(write.error().message, "SSH session is closed");
  session.reset();
  ASSERT_TRUE(server_->wait_for_log("Git operation finished"));
  EXPECT_EQ(server_->count_in_log("Git operation finished"), 1u) << server_->log();
}

TEST_F(SshSessionTest, ReleasingTheLastReferenceShutsDown) {
  start({user_key_}, {user_key_});
  open("cat").reset();
  ASSERT_TRUE(server_->wait_for_log("Git operation finished")) << server_->log();
}

TEST_F(SshSessionTest, TransportHoldsOneSessionAndClosesItOnce) {
  start({user_key_}, {user_key_});
  SshTransport transport(std::nullopt, SshLimits{});
  auto stream = transport.action(url(server_repo_.str()), SmartService::UploadPackLs);
  ASSERT_TRUE(stream) << stream.error().message;
  // A second action while the first stream is open is refused.
  auto second = transport.action(url(server_repo_.str()), SmartService::UploadPackLs);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "SSH session is already open");
  // The refused second session was connected before the slot was checked, and went at once.
  ASSERT_TRUE(server_->wait_for_log("Git operation finished"));
  EXPECT_EQ(server_->count_in_log("Accepted publickey"), 2u) << server_->log();
  char buffer[4];
  ASSERT_TRUE((*stream)->read(buffer, sizeof buffer));
  EXPECT_TRUE(transport.close());
  // Closing twice succeeds both times; the server still logs only two ends of operations, one for
  // each session.
  EXPECT_TRUE(transport.close());
  stream->reset();
  for (int i = 0; i < 100 && server_->count_in_log("Git operation finished") < 2; ++i) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_EQ(server_->count_in_log("Git operation finished"), 2u) << server_->log();
}

}  // namespace
}  // namespace git_client
