// A fetch whose HTTPS remote wants credentials no helper has: the job ends asking the host, the
// retry with the user's answer runs once, and git's credential-store hears of accepted
// ("approve", only when remembered) and refused ("reject") passwords. Against lighttpd with Basic
// auth and the real worker thread.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <sstream>
#include <vector>

#include "testing/https_peer.hpp"
#include "testing/process.hpp"
#include "testing/temp_repo.hpp"
#include "transport/remote_worker.hpp"

namespace git_client {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRejected =
    "git fetch origin: authentication failed: Git server rejected the supplied credentials";

class AskingHost : public RemoteWorkerHost {
 public:
  std::optional<std::string> path;
  std::optional<RemoteJob> job;
  std::optional<std::string> status_message;
  std::vector<CredentialsRequest> asked;

  std::optional<std::string> repository_path() const override { return path; }
  std::optional<RemoteJob>& remote_job() override { return job; }
  void set_status_message(std::optional<std::string> message) override {
    status_message = std::move(message);
  }
  void reload_snapshot() override {}
  std::string localized(RemoteText text) const override {
    return std::string(remote_text_en_us(text));
  }
  bool ask_for_credentials(const CredentialsRequest& request) override {
    asked.push_back(request);
    return true;
  }

  // Waits for the running job and collects it.
  void finish() {
    ASSERT_TRUE(job);
    ASSERT_TRUE(job->receiver.wait_for(60s));
    RemoteWorker::poll(*this);
    ASSERT_FALSE(job);
  }
};

class CredentialsRetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::isolated_home();
    unsetenv("GIT_SSL_CAINFO");
    server_repo_ = peer_.create_bare_repository("shared.git");
    upstream_.commit_file("README", "hello\n", "first");
    upstream_.git({"push", "-q", server_repo_.string(), "main"});
    local_.git({"remote", "add", "origin", url_});
    local_.git({"config", "http.sslCAInfo", peer_.ca().certificate.string()});
    local_.git({"config", "credential.helper", "store --file " + store_.string()});
    host_.path = local_.str();
  }

  // Runs `verb` ("fill", "approve") of git's credential command on the store, git being the
  // oracle; "fill" gives back what it found ("user:password") or "".
  std::string store_command(const std::string& verb, const std::string& extra = "") const {
    testing::ProcessOptions options;
    options.stdin_text = "protocol=https\nhost=127.0.0.1:" + std::to_string(peer_.https_port()) +
                         "\n" + extra + "\n";
    options.env["GIT_TERMINAL_PROMPT"] = "0";
    auto run = testing::run_process(
        {"git", "-c", "credential.helper=store --file " + store_.string(), "credential", verb},
        options);
    if (run.exit_status != 0) return "";
    std::string user, password;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("username=")) user = line.substr(9);
      if (line.starts_with("password=")) password = line.substr(9);
    }
    return user.empty() ? "" : user + ":" + password;
  }
  std::string stored() const { return store_command("fill"); }

  void retry(const std::string& password, bool remember) {
    ASSERT_FALSE(host_.asked.empty());
    auto started = RemoteWorker::retry_with_credentials(
        host_, host_.asked.back(),
        http::EnteredCredentials{url_, http::Credentials("pusher", password), remember});
    ASSERT_TRUE(started) << started.error().full();
    host_.finish();
  }

  testing::HttpsPeer peer_;
  const std::string url_ = peer_.https_url("auth/shared.git");
  std::filesystem::path server_repo_;
  testing::TempRepo upstream_;
  testing::TempRepo local_;
  testing::TempDir scratch_;
  const std::filesystem::path store_ = scratch_.path() / "git-credentials";
  AskingHost host_;
};

TEST_F(CredentialsRetryTest, DialogAnswerWrongThenRightAndRemembered) {
  ASSERT_TRUE(RemoteWorker::start(host_, RemoteJobKind::Fetch, "origin", std::nullopt));
  host_.finish();
  ASSERT_EQ(host_.asked.size(), 1u);
  EXPECT_EQ(host_.asked[0].kind, RemoteJobKind::Fetch);
  EXPECT_EQ(host_.asked[0].remote, "origin");
  EXPECT_EQ(host_.asked[0].needed.url, url_);
  EXPECT_EQ(host_.status_message, std::nullopt);

  // A wrong answer is tried once and reported; nobody is asked again.
  const std::string wrong = "Typed-Wrong-Secret-2718";
  retry(wrong, true);
  EXPECT_EQ(host_.asked.size(), 1u);
  ASSERT_TRUE(host_.status_message);
  EXPECT_EQ(*host_.status_message, kRejected);
  EXPECT_EQ(stored(), "");

  // Asked again by the next fetch; the right answer, remembered, lands in the store.
  ASSERT_TRUE(RemoteWorker::start(host_, RemoteJobKind::Fetch, "origin", std::nullopt));
  host_.finish();
  ASSERT_EQ(host_.asked.size(), 2u);
  retry(peer_.options().password, true);
  EXPECT_EQ(host_.status_message, "Fetched origin");
  EXPECT_EQ(local_.git({"rev-parse", "origin/main"}), upstream_.git({"rev-parse", "main"}));
  EXPECT_EQ(stored(), "pusher:" + peer_.options().password);
}

TEST_F(CredentialsRetryTest, RightAnswerNotRememberedStoresNothing) {
  ASSERT_TRUE(RemoteWorker::start(host_, RemoteJobKind::Fetch, "origin", std::nullopt));
  host_.finish();
  retry(peer_.options().password, false);
  EXPECT_EQ(host_.status_message, "Fetched origin");
  EXPECT_EQ(stored(), "");
}

TEST_F(CredentialsRetryTest, StoredWrongPasswordIsRejectedWithoutAsking) {
  store_command("approve", "username=pusher\npassword=Stale-Stored-Secret-1414\n");
  ASSERT_EQ(stored(), "pusher:Stale-Stored-Secret-1414");
  ASSERT_TRUE(RemoteWorker::start(host_, RemoteJobKind::Fetch, "origin", std::nullopt));
  host_.finish();
  EXPECT_TRUE(host_.asked.empty());
  EXPECT_EQ(host_.status_message, kRejected);
  EXPECT_EQ(stored(), "");
}

}  // namespace
}  // namespace git_client
