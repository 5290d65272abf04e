// Fetch, pull and push as the application runs them (registration, context, error chain) over
// the program's own HTTPS transport against lighttpd running git http-backend on loopback.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>

#include "testing/https_peer.hpp"
#include "testing/temp_repo.hpp"
#include "transport/fetch.hpp"
#include "transport/pull.hpp"
#include "transport/push.hpp"

namespace git_client {
namespace {

// Each test gets an HTTPS peer serving a repository seeded from upstream_, and a local repository
// set up to trust the peer and to receive credentials without prompting.
class HttpRemoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::isolated_home();
    // Removes a CA file inherited from the environment, so only the trust set up by the peer
    // applies.
    unsetenv("GIT_SSL_CAINFO");
    // server_repo_ is the path of the served repository on disk, which upstream_ can push to
    // directly.
    server_repo_ = peer_.create_seeded_repository("shared.git", upstream_);
    peer_.trust(local_);
    const std::string password = peer_.options().password;
    // The credential helper is a shell function printing the peer's user name and password in
    // git's key=value form.
    local_.git({"config", "credential.helper",
                "!f() { echo username=" + peer_.options().user + "; echo password=" + password +
                    "; }; f"});
  }

  testing::HttpsPeer peer_;
  std::filesystem::path server_repo_;
  testing::TempRepo upstream_;
  testing::TempRepo local_;
};

TEST_F(HttpRemoteTest, FetchPullAndPushWithAnUpperCaseScheme) {
  std::string url = peer_.https_url("git/shared.git");
  std::transform(url.begin(), url.begin() + 5, url.begin(), ::toupper);  // "HTTPS://..."
  local_.git({"remote", "add", "origin", url});

  auto fetched = fetch_remote(local_.str(), "origin");
  ASSERT_TRUE(fetched) << fetched.error().full();
  // main is created to track origin/main, so the pull and push that follow have an upstream.
  local_.git({"checkout", "-q", "-B", "main", "--track", "origin/main"});

  upstream_.commit_file("README", "hello again\n", "second");
  // Pushes to the served repository by path, without HTTP, to give the pull something new.
  upstream_.git({"push", "-q", server_repo_.string(), "main"});
  auto pulled = pull_branch(local_.str(), std::nullopt);
  ASSERT_TRUE(pulled) << pulled.error().full();
  EXPECT_EQ(local_.read("README"), "hello again\n");

  std::string mine = local_.commit_file("mine.txt", "mine\n", "mine");
  auto pushed = push_branch(local_.str(), std::nullopt);
  ASSERT_TRUE(pushed) << pushed.error().full();
  EXPECT_EQ(testing::git(server_repo_, {"rev-parse", "main"}), mine + "\n");
}

TEST_F(HttpRemoteTest, FailureCarriesTheFetchContext) {
  local_.git({"remote", "add", "origin", peer_.https_url("git/shared.git")});
  // With certificate verification turned off, the fetch must fail, and the message must carry the
  // fetch context.
  local_.git({"config", "http.sslVerify", "false"});
  auto fetched = fetch_remote(local_.str(), std::nullopt);
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().full(),
            "git fetch origin: disabling Git HTTPS certificate verification is not supported");
}

}  // namespace
}  // namespace git_client
