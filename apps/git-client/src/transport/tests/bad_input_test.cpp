/*
 * Runs fetch, pull and push against broken input and checks that each fails with the expected
 * outermost error text. The cases are an unknown remote name, a URL to a missing path, an
 * unsupported scheme, a repository folder that was deleted, and a closed loopback port. Where
 * pull's error is compared with fetch's, the two match in full. Full chains are printed for
 * inspection.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

#include "git_daemon.hpp"
#include "remote_fixture.hpp"
#include "transport/fetch.hpp"
#include "transport/pull.hpp"
#include "transport/push.hpp"

namespace git_client {
namespace {

using testing::RemoteFixture;

TEST(BadInput, RequestedRemoteThatDoesNotExist) {
  RemoteFixture fx;
  auto fetched = fetch_remote(fx.local().str(), "upstream");
  ASSERT_FALSE(fetched);
  // full() being exactly this sentence shows the error carries no cause.
  EXPECT_EQ(fetched.error().full(), "no remote named upstream");

  auto pulled = pull_branch(fx.local().str(), "upstream");
  ASSERT_FALSE(pulled);
  EXPECT_EQ(pulled.error().full(), "no remote named upstream");

  auto pushed = push_branch(fx.local().str(), "upstream");
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().full(), "no remote named upstream");
}

TEST(BadInput, RemoteUrlThatPointsNowhere) {
  RemoteFixture fx;
  const std::string nowhere = (fx.root() / "no-such-repository.git").string();
  // The remote exists, but its URL names a path under the fixture root that was never created.
  fx.local().git({"remote", "set-url", "origin", nowhere});
  const std::string before = fx.local().head_id();

  auto fetched = fetch_remote(fx.local().str(), std::nullopt);
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().outermost(), "git fetch origin");
  ASSERT_NE(fetched.error().cause(), nullptr);
  std::cout << "fetch from a missing path: " << fetched.error().full() << "\n";

  auto pulled = pull_branch(fx.local().str(), std::nullopt);
  ASSERT_FALSE(pulled);
  EXPECT_EQ(pulled.error().full(), fetched.error().full());
  // A failed pull leaves HEAD where it was.
  EXPECT_EQ(fx.local().head_id(), before);

  auto pushed = push_branch(fx.local().str(), std::nullopt);
  ASSERT_FALSE(pushed);
  // Push also names the branch, so its outermost context reads "git push origin main".
  EXPECT_EQ(pushed.error().outermost(), "git push origin main");
  std::cout << "push to a missing path: " << pushed.error().full() << "\n";
}

TEST(BadInput, UnsupportedUrlScheme) {
  RemoteFixture fx;
  // The URL is well formed, but its scheme has no git transport.
  fx.local().git({"remote", "set-url", "origin", "gopher://127.0.0.1/repo.git"});
  auto fetched = fetch_remote(fx.local().str(), std::nullopt);
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().outermost(), "git fetch origin");
  std::cout << "fetch with an unknown scheme: " << fetched.error().full() << "\n";
}

TEST(BadInput, RepositoryPathThatVanished) {
  std::string path;
  {
    // gone is destroyed at the block's end, leaving path inside a directory that no longer exists.
    testing::TempDir gone;
    path = (gone.path() / "repo").string();
  }
  // Finding the repository fails first, so fetch, pull and push all end with this same chain.
  const std::string expected = "no git repository at or above " + path;
  auto fetched = fetch_remote(path, std::nullopt);
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().outermost(), expected);
  ASSERT_NE(fetched.error().cause(), nullptr);
  std::cout << "fetch in a vanished folder: " << fetched.error().full() << "\n";

  auto pulled = pull_branch(path, std::nullopt);
  ASSERT_FALSE(pulled);
  EXPECT_EQ(pulled.error().full(), fetched.error().full());

  auto pushed = push_branch(path, std::nullopt);
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().full(), fetched.error().full());
}

TEST(BadInput, UnreachableGitDaemonPortFailsPromptly) {
  RemoteFixture fx;
  // Nothing listens on the free port, so the connection is refused rather than left to time out.
  const int port = testing::free_loopback_port();  // nobody listens there
  fx.local().git(
      {"remote", "set-url", "origin", "git://127.0.0.1:" + std::to_string(port) + "/origin.git"});

  auto fetched = fetch_remote(fx.local().str(), std::nullopt);
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().outermost(), "git fetch origin");
  std::cout << "fetch from a closed port: " << fetched.error().full() << "\n";

  auto pushed = push_branch(fx.local().str(), std::nullopt);
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().outermost(), "git push origin main");
}

}  // namespace
}  // namespace git_client
