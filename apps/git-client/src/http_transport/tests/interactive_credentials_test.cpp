// The credentials dialog's part below the window: a 401 that no helper can answer records the
// address, the retry carries what the user entered, and git's own credential-store learns of
// accepted ("approve") and refused ("reject") passwords. Against lighttpd with Basic auth.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "http_transport/interactive_credentials.hpp"
#include "http_transport/tests/http_e2e_support.hpp"
#include "testing/process.hpp"

namespace git_client::http {
namespace {

namespace fs = std::filesystem;
using test::NetworkOutcome;
using testing::HttpsPeer;
using testing::TempDir;
using testing::TempRepo;

// Expected message whenever the server refuses credentials that were actually sent, whether they
// came from the store or from the dialog.
constexpr const char* kRejected =
    "authentication failed: Git server rejected the supplied credentials";

class InteractiveCredentialsTest : public ::testing::Test {
 protected:
  // Order matters: the program's HTTP transport is selected before any fetch, and the bare
  // repository gets a seed commit so fetches have refs to read. The client's origin is the auth
  // path, and the CA file lets TLS verify the peer. The store helper writes to a file in scratch_
  // that stored() and store() read back.
  void SetUp() override {
    test::use_program_http_transport();
    server_repo_ = peer_.create_bare_repository("repo.git");
    seed_.commit_file("README", "hello\n", "first");
    seed_.git({"push", "-q", server_repo_.string(), "main"});
    client_.git({"remote", "add", "origin", url_});
    client_.git({"config", "http.sslCAInfo", peer_.ca().certificate.string()});
    client_.git({"config", "credential.helper", "store --file " + store_.string()});
  }

  // The Scope lives only for this one fetch, so each call runs with exactly the object passed, or
  // with none for nullptr.
  NetworkOutcome fetch(InteractiveCredentials* interactive) {
    InteractiveCredentials::Scope scope(interactive);
    return test::run_remote(client_.path(), "origin");
  }

  // What git itself gets from the store for the peer: "user:password", or "" when nothing.
  std::string stored() const {
    testing::ProcessOptions options;
    // Credential-protocol input: key=value lines ended by a blank line. The host carries the port
    // so that it matches the entry git keeps for the peer URL.
    options.stdin_text =
        "protocol=https\nhost=127.0.0.1:" + std::to_string(peer_.https_port()) + "\n\n";
    // Without a terminal prompt, fill exits non-zero when the store has nothing, which maps to "".
    options.env["GIT_TERMINAL_PROMPT"] = "0";
    auto filled = testing::run_process(
        {"git", "-c", "credential.helper=store --file " + store_.string(), "credential", "fill"},
        options);
    if (filled.exit_status != 0) return "";
    std::string user, password;
    std::istringstream lines(filled.out);
    for (std::string line; std::getline(lines, line);) {
      // substr(9) drops the nine characters of "username=" or "password=".
      if (line.starts_with("username=")) user = line.substr(9);
      if (line.starts_with("password=")) password = line.substr(9);
    }
    return user + ":" + password;
  }

  // Seeds the store as git would after a successful login. A failing ASSERT here ends only this
  // helper, so callers check stored() themselves.
  void store(const std::string& password) {
    testing::ProcessOptions options;
    options.stdin_text = "protocol=https\nhost=127.0.0.1:" + std::to_string(peer_.https_port()) +
                         "\nusername=pusher\npassword=" + password + "\n\n";
    auto approved = testing::run_process(
        {"git", "-c", "credential.helper=store --file " + store_.string(), "credential", "approve"},
        options);
    ASSERT_EQ(approved.exit_status, 0) << approved.err;
  }

  EnteredCredentials entered(const std::string& password, bool remember) const {
    return EnteredCredentials{url_, Credentials("pusher", password), remember};
  }

  // Members initialise in declaration order: url_ reads peer_ and store_ reads scratch_, so each
  // must stay below what it uses.
  HttpsPeer peer_;
  const std::string url_ = peer_.https_url("auth/repo.git");
  fs::path server_repo_;
  TempRepo seed_;
  TempRepo client_;
  TempDir scratch_;
  const fs::path store_ = scratch_.path() / "git-credentials";
};

TEST_F(InteractiveCredentialsTest, NothingFromTheHelpersRecordsTheAddressWithoutSecrets) {
  InteractiveCredentials interactive;
  auto outcome = fetch(&interactive);
  EXPECT_EQ(outcome.code, GIT_EAUTH);
  EXPECT_EQ(outcome.message, "authentication required: " + url_);
  auto needed = interactive.needed();
  ASSERT_TRUE(needed);
  EXPECT_EQ(needed->url, url_);
  EXPECT_FALSE(needed->username);

  // Without a window to ask, the failure stays what it was.
  EXPECT_EQ(fetch(nullptr).message, "authentication failed: configure a Git credential helper");
}

TEST_F(InteractiveCredentialsTest, AcceptedAnswerIsStoredOnlyWhenRemembered) {
  // false runs first while the store is still empty, so the "" check proves nothing was written.
  // Run the other way round, the true pass would already have stored the password.
  for (bool remember : {false, true}) {
    SCOPED_TRACE(remember);
    InteractiveCredentials retry(entered(peer_.options().password, remember));
    auto outcome = fetch(&retry);
    ASSERT_TRUE(outcome.ok()) << outcome.message;
    EXPECT_FALSE(retry.needed());
    EXPECT_EQ(stored(), remember ? "pusher:" + peer_.options().password : "");
  }
  // The helper now answers by itself: no dialog needed.
  InteractiveCredentials later;
  EXPECT_TRUE(fetch(&later).ok());
  EXPECT_FALSE(later.needed());
}

TEST_F(InteractiveCredentialsTest, WrongAnswerFailsOnceAndIsNeverStored) {
  const std::string wrong = "Typed-Wrong-Secret-2718";
  InteractiveCredentials retry(entered(wrong, true));
  auto outcome = fetch(&retry);
  EXPECT_EQ(outcome.message, kRejected);
  EXPECT_EQ(outcome.code, GIT_EAUTH);
  EXPECT_FALSE(retry.needed());
  EXPECT_EQ(stored(), "");
  // The typed password must appear nowhere in the peer's log.
  EXPECT_EQ(peer_.log().find(wrong), std::string::npos);
}

// Full sequence: a stale stored password is sent and rejected, then removed. The next fetch has
// nothing to send and asks for the dialog, and the entered answer succeeds and is stored.
TEST_F(InteractiveCredentialsTest, StoredWrongPasswordIsRejectedThenTheDialogFixesIt) {
  store("Stale-Stored-Secret-1414");
  ASSERT_EQ(stored(), "pusher:Stale-Stored-Secret-1414");

  InteractiveCredentials first;
  EXPECT_EQ(fetch(&first).message, kRejected);
  EXPECT_FALSE(first.needed());
  EXPECT_EQ(stored(), "");  // "git credential reject" made the store forget it

  InteractiveCredentials second;
  EXPECT_EQ(fetch(&second).code, GIT_EAUTH);
  ASSERT_TRUE(second.needed());

  InteractiveCredentials retry(entered(peer_.options().password, true));
  ASSERT_TRUE(fetch(&retry).ok());
  EXPECT_EQ(stored(), "pusher:" + peer_.options().password);
}

TEST_F(InteractiveCredentialsTest, AnswerForAnotherAddressIsNotSent) {
  // The answer names the same host but a different repository path. It is not used, so the failure
  // equals the no-dialog one.
  InteractiveCredentials retry(EnteredCredentials{
      peer_.https_url("auth/other.git"), Credentials("pusher", peer_.options().password), false});
  EXPECT_EQ(fetch(&retry).message, "authentication failed: configure a Git credential helper");
}

}  // namespace
}  // namespace git_client::http
