/*
 * Runs the built program as a child process to check its two command-line modes: --stage-commit,
 * which stages everything and commits, and --shots-narrow, which writes a PNG screenshot.
 * run_program clears the display and the application's variables and fixes the locale, so only
 * what a test passes in `env` reaches the child. Tests then check the exit status, stdout and
 * stderr, and either the repository or the written file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "app_test_support.hpp"
#include "testing/process.hpp"

namespace git_client {
namespace {

namespace fs = std::filesystem;
using testing::ProcessOptions;
using testing::ProcessResult;

using Env = std::map<std::string, std::optional<std::string>>;

// Runs the program as a child without a display and without the application's variables, plus
// `env`.
ProcessResult run_program(std::vector<std::string> args, Env env, const std::string& cwd = "") {
  ProcessOptions options;
  options.cwd = cwd;
  // Unsetting the display variables keeps the child from using a display. LANG is fixed, with
  // LC_ALL and LC_MESSAGES unset, so the output text does not depend on the caller's locale.
  options.env = {{"DISPLAY", std::nullopt},
                 {"WAYLAND_DISPLAY", std::nullopt},
                 {"GIT_CLIENT_REPO", std::nullopt},
                 {"GIT_CLIENT_SAMPLE", std::nullopt},
                 {"GIT_CLIENT_SCREEN", std::nullopt},
                 {"GIT_CLIENT_SPLIT", std::nullopt},
                 {"GIT_CLIENT_FLAP_OPEN", std::nullopt},
                 {"VARO_SHOTS_THEME", std::nullopt},
                 {"LANG", "C.UTF-8"},
                 {"LC_ALL", std::nullopt},
                 {"LC_MESSAGES", std::nullopt}};
  // Entries in `env` override these defaults, and can also set a cleared variable again.
  for (auto& [name, value] : env) options.env[name] = value;
  // The program path goes in front of the caller's arguments as argv[0].
  args.insert(args.begin(), GC_APP_PATH);
  return testing::run_process(args, options);
}

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Reads the width and height from a PNG header. After the 8-byte signature comes the IHDR chunk,
// whose type sits at offset 12 and whose big-endian width and height sit at offsets 16 and 20.
// Input shorter than 24 bytes, or with a different layout, yields nothing.
std::optional<PngSize> png_size(const std::string& bytes) {
  static const std::string signature("\x89PNG\r\n\x1a\n", 8);
  if (bytes.size() < 24 || bytes.compare(0, 8, signature) != 0) return std::nullopt;
  if (bytes.compare(12, 4, "IHDR") != 0) return std::nullopt;
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
           (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) |
           std::uint32_t(std::uint8_t(bytes[at + 3]));
  };
  return PngSize{be32(16), be32(20)};
}

// The mode prints the 7-character abbreviated commit id and the repository path, leaves a clean
// status, and stores the message as given.
TEST(StageCommitMode, CommitsEverythingAndPrintsSevenCharacters) {
  auto repo = app_testing::repo_with_changes();
  auto result = run_program({"--stage-commit", "Save all"}, {{"GIT_CLIENT_REPO", repo.str()}});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const std::string head = repo.git({"rev-parse", "HEAD"}).substr(0, 7);
  EXPECT_EQ(result.out, "git_client: committed " + head + " to " + repo.str() + "\n");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
  EXPECT_EQ(repo.git({"log", "-1", "--format=%B"}), "Save all\n\n");
}

// With both options given, the commit runs and no screenshot file is created.
TEST(StageCommitMode, WinsOverTheScreenshotOption) {
  auto repo = app_testing::repo_with_changes();
  testing::TempDir out;
  const auto shot = out.path() / "shot.png";
  auto result = run_program({"--shots-narrow", shot.string(), "--stage-commit", "both"},
                            {{"GIT_CLIENT_REPO", repo.str()}});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out.rfind("git_client: committed ", 0), 0u);
  EXPECT_FALSE(fs::exists(shot));
}

// With nothing to commit it still makes a second commit, whose tree equals its parent's.
TEST(StageCommitMode, CommitsEvenWithoutChanges) {
  testing::TempRepo repo;
  repo.commit_file("a.txt", "a\n", "one");
  auto result = run_program({"--stage-commit", "nothing new"}, {{"GIT_CLIENT_REPO", repo.str()}});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(repo.git({"rev-list", "--count", "HEAD"}), "2\n");
  EXPECT_EQ(repo.git({"rev-parse", "HEAD^{tree}"}), repo.git({"rev-parse", "HEAD~1^{tree}"}));
}

// Run from a subdirectory without GIT_CLIENT_REPO, it commits the whole tree but prints the
// subdirectory's path. The path is canonicalized so the printed text can be matched.
TEST(StageCommitMode, FromASubdirectoryPrintsThatDirectory) {
  auto repo = app_testing::repo_with_changes();
  fs::create_directories(repo.path() / "sub");
  const std::string sub = fs::canonical(repo.path() / "sub").string();
  auto result = run_program({"--stage-commit", "from below"}, {}, sub);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_TRUE(std::regex_match(result.out,
                               std::regex("git_client: committed [0-9a-f]{7} to " + sub + "\n")))
      << result.out;
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

// A message that is empty after trimming and a directory without a repository both exit 1, print
// nothing on stdout and put the reason on stderr.
TEST(StageCommitMode, FailureTexts) {
  auto repo = app_testing::repo_with_changes();
  testing::TempDir nowhere;
  struct Case {
    std::string message;
    std::string repo;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {"  \n ", repo.str(), "Cannot commit: the message is empty"},
      {"msg", nowhere.str(), "No git repository at " + nowhere.str()},
  };
  const std::string staged_before = repo.git({"diff", "--cached", "--name-only"});
  for (const auto& c : cases) {
    auto result = run_program({"--stage-commit", c.message}, {{"GIT_CLIENT_REPO", c.repo}});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.prefix), std::string::npos) << result.err;
  }
  // The failed commit leaves the index as it was before the mode ran.
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), staged_before);
  // Only the starting commit remains.
  EXPECT_EQ(repo.git({"rev-list", "--count", "HEAD"}), "1\n");
}

// With no repository variable the sample is drawn, and the PNG must be 680 by 860 pixels.
TEST(ScreenshotMode, WritesANarrowPngOfTheSample) {
  testing::TempDir out;
  const auto shot = out.path() / "sample.png";
  auto result = run_program({"--shots-narrow", shot.string()}, {});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "git_client: wrote shot to " + shot.string() + "\n");
  auto size = png_size(read_file(shot));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 680u);
  EXPECT_EQ(size->height, 860u);
}

// Theme names match case-sensitively: "Light" gives the same bytes as no theme. "light",
// "high-contrast", the history screen and a real repository each change the picture.
TEST(ScreenshotMode, ThemeRepositoryAndScreenChangeThePicture) {
  auto repo = app_testing::repo_with_changes();
  testing::TempDir out;
  auto shoot = [&](const std::string& name, Env env) {
    const auto path = out.path() / (name + ".png");
    auto result = run_program({"--shots-narrow", path.string()}, env);
    EXPECT_EQ(result.exit_status, 0) << name << ": " << result.err;
    return read_file(path);
  };
  const auto dark = shoot("dark", {});
  EXPECT_EQ(shoot("capital", {{"VARO_SHOTS_THEME", "Light"}}), dark);
  EXPECT_NE(shoot("light", {{"VARO_SHOTS_THEME", "light"}}), dark);
  EXPECT_NE(shoot("contrast", {{"VARO_SHOTS_THEME", "high-contrast"}}), dark);
  EXPECT_NE(shoot("history", {{"GIT_CLIENT_SCREEN", "history"}}), dark);
  EXPECT_NE(shoot("real", {{"GIT_CLIENT_REPO", repo.str()}}), dark);
}

// The parent directory does not exist, so the file cannot be written; the mode exits 1 and names
// the path on stderr.
TEST(ScreenshotMode, AnUnwritablePathFails) {
  testing::TempDir out;
  const auto shot = out.path() / "missing" / "shot.png";
  auto result = run_program({"--shots-narrow", shot.string()}, {});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("could not write shot to " + shot.string()), std::string::npos)
      << result.err;
}

}  // namespace
}  // namespace git_client
