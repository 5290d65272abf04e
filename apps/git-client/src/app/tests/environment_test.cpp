/*
 * Checks how the application reads its environment variables and how build_application chooses a
 * repository from them. Each test starts from CleanEnvironment and sets variables or the working
 * directory through ScopedEnv and ScopedCwd.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/build_application.hpp"
#include "app/environment.hpp"
#include "app_test_support.hpp"

namespace git_client {
namespace {

using app_testing::CleanEnvironment;
using app_testing::ScopedCwd;
using app_testing::ScopedEnv;

// Canonical paths let a path reached through symlinks compare equal to the real one; the path must
// exist.
std::string real_path(const std::filesystem::path& p) {
  return std::filesystem::canonical(p).string();
}

// The sample and flap switches are off only when unset, empty, exactly "0", or not valid UTF-8;
// any other text, even "00", turns them on. The screen name must match exactly and in lowercase,
// and "panels" selects Branches. The split switch is on whenever the variable is set, whatever its
// value.
TEST(Environment, SwitchesReadExactValues) {
  CleanEnvironment clean;
  struct Case {
    std::optional<std::string> value;
    bool selected;
  };
  const std::vector<Case> on_off = {{std::nullopt, false}, {"", false},   {"0", false},
                                    {"1", true},           {"yes", true}, {"00", true},
                                    {"\xff", false}};
  for (const auto& c : on_off) {
    ScopedEnv env({{"GIT_CLIENT_SAMPLE", c.value}, {"GIT_CLIENT_FLAP_OPEN", c.value}});
    EXPECT_EQ(environment::sample_selected(), c.selected) << c.value.value_or("<unset>");
    EXPECT_EQ(environment::flap_forced_open(), c.selected) << c.value.value_or("<unset>");
  }

  const std::vector<std::pair<std::optional<std::string>, Screen>> screens = {
      {std::nullopt, Screen::Changes},
      {"history", Screen::History},
      {"History", Screen::Changes},
      {"panels", Screen::Branches},
      {"branches", Screen::Changes},
      {" history", Screen::Changes},
      {"", Screen::Changes}};
  for (const auto& [value, screen] : screens) {
    ScopedEnv env("GIT_CLIENT_SCREEN", value);
    EXPECT_EQ(environment::start_screen(), screen) << value.value_or("<unset>");
  }

  for (const auto& value : {std::string(""), std::string("0"), std::string("\xff")}) {
    ScopedEnv env("GIT_CLIENT_SPLIT", value);
    EXPECT_TRUE(environment::split_forced());
  }
  // Once the last scope ends the variable is unset again, and the switch reads off.
  EXPECT_FALSE(environment::split_forced());
}

// Without GIT_CLIENT_REPO the start path is the working directory. When the variable is set its
// value is returned unchanged, even for a path that does not exist.
TEST(Environment, RepositoryPathFallsBackToTheWorkingDirectory) {
  CleanEnvironment clean;
  testing::TempDir dir;
  ScopedCwd cwd(dir.str());
  EXPECT_EQ(environment::repository_start_path(), std::filesystem::current_path().string());
  ScopedEnv env("GIT_CLIENT_REPO", "/somewhere");
  EXPECT_EQ(environment::repository_start_path(), "/somewhere");
}

// A sample value of "0" or empty opens the repository named by GIT_CLIENT_REPO. A value of "1"
// builds the sample, which has no repository path and is named renderer.
TEST(BuildApplication, SampleSwitchZeroOrEmptyOpensTheRealRepository) {
  CleanEnvironment clean;
  auto repo = app_testing::repo_with_changes();
  for (const auto& value : {std::string("0"), std::string("")}) {
    ScopedEnv env({{"GIT_CLIENT_REPO", repo.str()}, {"GIT_CLIENT_SAMPLE", value}});
    auto app = build_application();
    ASSERT_TRUE(app->repository_path()) << "GIT_CLIENT_SAMPLE=" << value;
    EXPECT_EQ(real_path(*app->repository_path()), real_path(repo.path()));
    EXPECT_EQ(app->snapshot().staged.size(), 1u);
    EXPECT_FALSE(app->no_repository());
  }
  ScopedEnv env({{"GIT_CLIENT_REPO", repo.str()}, {"GIT_CLIENT_SAMPLE", "1"}});
  auto sample = build_application();
  EXPECT_FALSE(sample->repository_path());
  EXPECT_EQ(sample->snapshot().name, "renderer");
}

// A directory inside the working tree opens the top of that working tree, whether it is given
// through the variable or as the working directory.
TEST(BuildApplication, ASubdirectoryOpensTheWholeWorkingTree) {
  CleanEnvironment clean;
  auto repo = app_testing::repo_with_changes();
  std::filesystem::create_directories(repo.path() / "deep" / "er");
  {
    ScopedEnv env("GIT_CLIENT_REPO", (repo.path() / "deep" / "er").string());
    auto app = build_application();
    ASSERT_TRUE(app->repository_path());
    EXPECT_EQ(real_path(*app->repository_path()), real_path(repo.path()));
  }
  ScopedCwd cwd((repo.path() / "deep").string());
  auto app = build_application();
  ASSERT_TRUE(app->repository_path());
  EXPECT_EQ(real_path(*app->repository_path()), real_path(repo.path()));
  EXPECT_EQ(app->snapshot().untracked.size(), 1u);
}

// Outside any repository the app starts in its no-repository state, with the path box prefilled
// with the working directory and no status message.
TEST(BuildApplication, NoRepositoryPrefillsTheCurrentDirectory) {
  CleanEnvironment clean;
  testing::TempDir dir;
  ScopedCwd cwd(dir.str());
  auto app = build_application();
  EXPECT_TRUE(app->no_repository());
  EXPECT_FALSE(app->repository_path());
  EXPECT_EQ(app->path_input().text(), std::filesystem::current_path().string());
  EXPECT_EQ(app->path_input().id(), "git.repository-path");
  EXPECT_FALSE(app->status_message());
}

// Without GIT_CLIENT_REPO, build_demo_application sets GIT_CLIENT_SAMPLE to "1" in the process, so
// the test unsets it again. With the variable set it opens the repository and leaves the sample
// variable unset.
TEST(BuildApplication, SecondFactoryForcesTheSampleOnlyWithoutARepositoryVariable) {
  CleanEnvironment clean;
  auto repo = app_testing::repo_with_changes();
  {
    auto app = build_demo_application();
    EXPECT_FALSE(app->repository_path());
    EXPECT_EQ(app->snapshot().name, "renderer");
    EXPECT_STREQ(std::getenv("GIT_CLIENT_SAMPLE"), "1");
    ::unsetenv("GIT_CLIENT_SAMPLE");
  }
  ScopedEnv env("GIT_CLIENT_REPO", repo.str());
  auto app = build_demo_application();
  EXPECT_TRUE(app->repository_path());
  EXPECT_EQ(std::getenv("GIT_CLIENT_SAMPLE"), nullptr);
}

}  // namespace
}  // namespace git_client
