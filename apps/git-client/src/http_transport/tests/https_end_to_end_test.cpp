/*
 * Fetches and pushes through libgit2 with the program's HTTP transport registered, against a live
 * HTTPS peer that serves a seeded bare repository. Each test adds or changes remotes and
 * credential helpers in the client's configuration, then calls `run_remote`. It checks the result
 * against git plumbing on the server, the exact error text, or a helper's log file. The tests
 * cover plain and authenticated routes, certificate trust, redirects, Digest-only challenges,
 * helper timeouts and secrecy of passwords.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "http_transport/tests/http_e2e_support.hpp"

namespace git_client::http {
namespace {

namespace fs = std::filesystem;
using test::NetworkOutcome;
using test::run_remote;
using testing::HttpsPeer;
using testing::TempDir;
using testing::TempRepo;

// Password that the helpers answer with; some tests also check that it never appears in error
// messages.
constexpr const char* kPassword = "Push-Secret-4711";

// Strips every trailing CR and LF, so git output compares as a bare id.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

std::string rev_parse(const fs::path& git_dir, const std::string& rev) {
  return trimmed(testing::git(git_dir, {"rev-parse", rev}));
}

size_t line_count(const fs::path& file) {
  std::ifstream in(file);
  size_t lines = 0;
  // Each line is one helper run, because the counting helper appends one verb per run.
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

// One server with a populated repository and a client clone configured for it.
class HttpsEndToEnd : public ::testing::Test {
 protected:
  // Registers the transport first, so every later fetch or push in the test goes through it.
  void SetUp() override {
    test::use_program_http_transport();
    server_repo_ = peer_.create_seeded_repository("repo.git", seed_);
    client_.git({"remote", "add", "origin", peer_.https_url("git/repo.git")});
    peer_.trust(client_);
  }

  // Makes the client's main equal to the server's, as a clone would.
  void sync_client_main() {
    // The fetch goes through the program transport; the hard reset then moves the worktree to the
    // fetched commit.
    auto fetched = run_remote(client_.path(), "origin");
    ASSERT_TRUE(fetched.ok()) << fetched.message;
    client_.git({"reset", "-q", "--hard", "origin/main"});
  }

  void set_helper(const std::string& helper) {
    client_.git({"config", "credential.helper", helper});
  }

  // A shell-snippet helper that logs the verb of each run to `counter` and answers with
  // `password`.
  std::string counting_helper(const fs::path& counter, const std::string& password) {
    // Git passes the helper verb (get, store, erase) as $1, which the shell function appends to
    // `counter` before answering.
    return "!f() { echo \"$1\" >> '" + counter.string() +
           "'; echo username=pusher; echo password=" + password + "; }; f";
  }

  HttpsPeer peer_;
  fs::path server_repo_;
  TempRepo seed_;
  TempRepo client_;
  TempDir scratch_;
};

TEST_F(HttpsEndToEnd, FetchesWithoutCloneThroughTheProgramTransport) {
  auto outcome = run_remote(client_.path(), "origin");
  ASSERT_TRUE(outcome.ok()) << outcome.message;
  EXPECT_EQ(rev_parse(client_.path(), "refs/remotes/origin/main"), rev_parse(server_repo_, "main"));
  EXPECT_EQ(client_.git({"cat-file", "-p", "origin/main:README"}), "hello\n");
}

TEST_F(HttpsEndToEnd, FastForwardPull) {
  sync_client_main();
  seed_.commit_file("README", "hello again\n", "second");
  // The push goes from the seed repository straight to the server's path on disk, so only the
  // following fetch uses HTTP.
  seed_.git({"push", "-q", server_repo_.string(), "main"});
  auto outcome = run_remote(client_.path(), "origin");
  ASSERT_TRUE(outcome.ok()) << outcome.message;
  client_.git({"merge", "-q", "--ff-only", "origin/main"});
  EXPECT_EQ(client_.head_id(), rev_parse(server_repo_, "main"));
  EXPECT_EQ(client_.read("README"), "hello again\n");
}

TEST_F(HttpsEndToEnd, PushesWithAShellSnippetHelper) {
  sync_client_main();
  auto counter = scratch_.path() / "runs";
  set_helper(counting_helper(counter, kPassword));
  auto pushed = client_.commit_file("new.txt", "pushed\n", "from the client");
  auto outcome = run_remote(client_.path(), "origin", "refs/heads/main:refs/heads/main");
  ASSERT_TRUE(outcome.ok()) << outcome.message;
  EXPECT_EQ(rev_parse(server_repo_, "main"), pushed);
  // One logged line means the helper ran once for the whole push.
  EXPECT_EQ(line_count(counter), 1u);
  testing::git(server_repo_, {"fsck", "--no-progress"});
}

TEST_F(HttpsEndToEnd, PushesALargePackWithCredentialsFromGitCredentialStore) {
  sync_client_main();
  auto store = scratch_.path() / "store";
  // A git-credential-store line: the credentials embedded in a URL for the peer's host and port.
  std::ofstream(store) << "https://pusher:" << kPassword << "@127.0.0.1:" << peer_.https_port()
                       << "\n";
  set_helper("store --file=" + store.string());
  // Incompressible content: a pack of a few MiB in one POST.
  std::string big;
  uint32_t x = 12345;
  for (int i = 0; i < 3 * 1024 * 1024; ++i) {
    // Linear congruential step modulo 2^32; its top byte over 3 * 1024 * 1024 iterations gives 3
    // MiB of data that does not compress.
    x = x * 1103515245 + 12345;
    big.push_back(static_cast<char>(x >> 24));
  }
  auto pushed = client_.commit_file("big.bin", big, "big");
  auto outcome = run_remote(client_.path(), "origin", "refs/heads/main:refs/heads/main");
  ASSERT_TRUE(outcome.ok()) << outcome.message;
  EXPECT_EQ(rev_parse(server_repo_, "main"), pushed);
}

TEST_F(HttpsEndToEnd, FetchFromAnAuthenticatedRouteUsesTheHelper) {
  client_.git({"remote", "add", "auth", peer_.https_url("auth/repo.git")});
  auto counter = scratch_.path() / "runs";
  set_helper(counting_helper(counter, kPassword));
  auto outcome = run_remote(client_.path(), "auth");
  ASSERT_TRUE(outcome.ok()) << outcome.message;
  EXPECT_EQ(rev_parse(client_.path(), "refs/remotes/auth/main"), rev_parse(server_repo_, "main"));
  // Listing and pack request share the credentials of the one attempt.
  EXPECT_EQ(line_count(counter), 1u);
}

TEST_F(HttpsEndToEnd, CertificateNotChainingToTheBundleFails) {
  auto other = testing::make_test_ca(scratch_.path() / "other", "Unrelated CA");
  // Replaces the trusted bundle with an unrelated CA, so the peer's certificate cannot chain to
  // it.
  client_.git({"config", "http.sslCAInfo", other.certificate.string()});
  auto outcome = run_remote(client_.path(), "origin");
  EXPECT_EQ(outcome.message, "Git HTTPS certificate verification failed");
  EXPECT_EQ(outcome.error_class, GIT_ERROR_NET);
  // The failure is a network-class error with the certificate code, which libgit2 callers can tell
  // apart from other failures.
  EXPECT_EQ(outcome.code, GIT_ECERTIFICATE);
}

TEST_F(HttpsEndToEnd, WithoutTheBundleTheTestCaIsNotTrusted) {
  // Removing the http.sslCAInfo setting leaves the test CA unknown.
  client_.git({"config", "--unset", "http.sslCAInfo"});
  auto outcome = run_remote(client_.path(), "origin");
  EXPECT_EQ(outcome.message, "Git HTTPS certificate verification failed");
}

TEST_F(HttpsEndToEnd, RedirectIsNotFollowed) {
  client_.git({"remote", "add", "moved", peer_.https_url("redirect/repo.git")});
  auto outcome = run_remote(client_.path(), "moved");
  // The 302 is reported as a status failure instead of being followed.
  EXPECT_EQ(outcome.message, "Git HTTP server returned status 302");
}

TEST_F(HttpsEndToEnd, WrongPasswordIsAskedForOnceAndReportedToTheHelper) {
  sync_client_main();
  const std::string secret = "Recognisable-Wrong-Secret-5309";
  auto counter = scratch_.path() / "runs";
  set_helper(counting_helper(counter, secret));
  client_.commit_file("x.txt", "x\n", "x");
  auto outcome = run_remote(client_.path(), "origin", "refs/heads/main:refs/heads/main");
  EXPECT_EQ(outcome.message, "authentication failed: Git server rejected the supplied credentials");
  EXPECT_EQ(outcome.error_class, GIT_ERROR_NET);
  EXPECT_EQ(outcome.code, GIT_EAUTH);
  std::ifstream runs(counter);
  // The helper is asked once and then told to erase the rejected answer. The wrong secret must
  // appear neither in the error message nor in the server log.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(runs), {}), "get\nerase\n");
  EXPECT_EQ(outcome.message.find(secret), std::string::npos);
  EXPECT_EQ(peer_.log().find(secret), std::string::npos);
}

TEST_F(HttpsEndToEnd, DigestOnlyChallengeRunsNoHelper) {
  client_.git({"remote", "add", "digest", peer_.https_url("digest/repo.git")});
  auto counter = scratch_.path() / "runs";
  set_helper(counting_helper(counter, kPassword));
  auto outcome = run_remote(client_.path(), "digest");
  EXPECT_EQ(outcome.message, "Git server did not offer supported HTTP Basic authentication");
  // The counter file exists only if the helper ran at least once, so its absence shows that no run
  // happened.
  EXPECT_FALSE(fs::exists(counter));
}

TEST_F(HttpsEndToEnd, HelperThatSleepsPastItsTimeFails) {
  client_.git({"remote", "add", "auth", peer_.https_url("auth/repo.git")});
  // The helper sleeps 60 seconds and is expected to fail with the timeout message.
  set_helper("!sleep 60; :");
  auto outcome = run_remote(client_.path(), "auth");
  EXPECT_EQ(outcome.message, "Git credential helper failed or timed out");
}

TEST_F(HttpsEndToEnd, NoHelperConfigured) {
  client_.git({"remote", "add", "auth", peer_.https_url("auth/repo.git")});
  auto outcome = run_remote(client_.path(), "auth");
  EXPECT_EQ(outcome.message, "authentication failed: configure a Git credential helper");
}

TEST_F(HttpsEndToEnd, SslVerifyFalseIsRefusedBeforeAnyTraffic) {
  client_.git({"config", "http.sslVerify", "false"});
  // Nothing listens on this address: any traffic would end in a request failure instead.
  client_.git({"remote", "add", "closed", "https://127.0.0.1:1/repo.git"});
  // Both remotes get the same refusal; for the closed address, that shows no connection was tried.
  for (const char* remote : {"origin", "closed"}) {
    auto outcome = run_remote(client_.path(), remote);
    EXPECT_EQ(outcome.message, "disabling Git HTTPS certificate verification is not supported");
  }
}

TEST_F(HttpsEndToEnd, PlainHttpWorksToo) {
  client_.git({"remote", "add", "plain", peer_.http_url("git/repo.git")});
  auto outcome = run_remote(client_.path(), "plain");
  ASSERT_TRUE(outcome.ok()) << outcome.message;
  EXPECT_EQ(rev_parse(client_.path(), "refs/remotes/plain/main"), rev_parse(server_repo_, "main"));
}

TEST_F(HttpsEndToEnd, UserNameInTheUrlGoesToTheHelperNotTheRequest) {
  sync_client_main();
  auto request = scratch_.path() / "request";
  // The helper copies its stdin request into `request` and answers with a password only, so the
  // username must come from the URL.
  set_helper("!f() { cat > '" + request.string() + "'; echo password=" + kPassword + "; }; f");
  client_.git({"remote", "set-url", "origin",
               "https://pusher@127.0.0.1:" + std::to_string(peer_.https_port()) + "/git/repo.git"});
  auto pushed = client_.commit_file("u.txt", "u\n", "u");
  auto outcome = run_remote(client_.path(), "origin", "refs/heads/main:refs/heads/main");
  ASSERT_TRUE(outcome.ok()) << outcome.message;
  EXPECT_EQ(rev_parse(server_repo_, "main"), pushed);
  std::ifstream in(request);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The helper sees the protocol, the host with its port, and the username from the URL, followed
  // by the blank line that ends the request; no path is given.
  EXPECT_EQ(text, "protocol=https\nhost=127.0.0.1:" + std::to_string(peer_.https_port()) +
                      "\nusername=pusher\n\n");
}

TEST_F(HttpsEndToEnd, EmbeddedPasswordIsRefused) {
  client_.git({"remote", "add", "secret",
               "https://pusher:" + std::string(kPassword) +
                   "@127.0.0.1:" + std::to_string(peer_.https_port()) + "/git/repo.git"});
  auto outcome = run_remote(client_.path(), "secret");
  EXPECT_EQ(outcome.message,
            "Git HTTP requires an HTTP(S) URL without query, fragment, or embedded password");
  // The refusal message must not repeat the password from the URL.
  EXPECT_EQ(outcome.message.find(kPassword), std::string::npos);
}

}  // namespace
}  // namespace git_client::http
