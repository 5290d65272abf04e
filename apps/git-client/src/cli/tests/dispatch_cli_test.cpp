/*
 * End-to-end tests of the dispatch subcommand. Each test runs the built command-line program as a
 * child process on a temporary repository or on the sample. It then checks the exit status, the
 * output lines and the git state left behind. Operations are passed as JSON text. The cases cover
 * running in order, failures, problems found on reload, hook output, warnings, malformed input,
 * remote jobs and usage errors.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "testing/process.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::ProcessResult;
using testing::TempDir;
using testing::TempRepo;

// Runs the program with "dispatch" and the given arguments in cwd, with the locale variables set
// so the English messages the tests expect come out.
ProcessResult dispatch(std::vector<std::string> args, const std::string& cwd = "") {
  args.insert(args.begin(), {GC_CLI_PATH, "dispatch"});
  testing::ProcessOptions options;
  options.cwd = cwd;
  options.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}};
  return testing::run_process(args, options);
}

// One commit of a.txt, then a.txt modified and new.txt created: one unstaged change and one
// untracked file.
TempRepo changed_repo() {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "start");
  repo.write("a.txt", "changed\n");
  repo.write("new.txt", "new\n");
  return repo;
}

TEST(DispatchCli, AppliesOperationsInTurnOnARealRepository) {
  auto repo = changed_repo();
  auto result = dispatch({repo.str(), R"("StageAll")", R"({"UnstageFile":{"path":"new.txt"}})",
                          R"({"Commit":{"message":"From the command line"}})", R"("ShowChanges")"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "handled\nhandled\nhandled\nhandled\n");
  // StageAll followed by unstaging new.txt leaves only a.txt in the commit, so new.txt is
  // untracked again.
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "From the command line\n");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "?? new.txt\n");
}

TEST(DispatchCli, FailuresAreReportedAndTheStatusMessageFollows) {
  auto repo = changed_repo();
  auto result = dispatch({repo.str(), R"({"StageFile":{"path":"nope"}})",
                          R"({"CheckoutBranch":{"name":"missing"}})", R"("ShowHistory")"});
  EXPECT_EQ(result.exit_status, 1);
  const auto lines = result.out;
  // rfind at position 0 checks a prefix: the two failing operations print the first two lines, and
  // the handled ShowHistory is followed by the status.
  EXPECT_EQ(lines.rfind("failed: file is no longer unstaged\nfailed: ", 0), 0u) << lines;
  EXPECT_NE(lines.find("\nhandled\nstatus: "), std::string::npos) << lines;
}

// A reload that finds a damaged tag after the operation did its work: the operation is reported
// handled, once, and the damage as a problem of its own.
TEST(DispatchCli, AProblemTheReloadFindsIsNoFailureOfTheOperation) {
  auto repo = changed_repo();
  // The first push stashes the a.txt change; the second, with -u, also takes new.txt and
  // later.txt, so index 0 is the "newer" stash.
  repo.git({"stash", "push", "-q", "-m", "older"});
  repo.write("later.txt", "later\n");
  repo.git({"stash", "push", "-q", "-u", "-m", "newer"});
  // A tag ref the reload cannot read, written straight into the refs directory.
  std::ofstream(repo.path() / ".git/refs/tags/broken") << std::string(40, '1') << "\n";
  auto result = dispatch({repo.str(), R"({"PopStash":{"index":0}})", R"("StageAll")",
                          R"({"Commit":{"message":"after the pop"}})"});
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_TRUE(result.out.starts_with("handled\nhandled\nhandled\n")) << result.out;
  EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "after the pop\n");
  EXPECT_NE(result.out.find("\nproblem: tag broken cannot be read"), std::string::npos)
      << result.out;
  // Only the popped stash is gone, and its untracked file is back.
  EXPECT_EQ(repo.git({"stash", "list", "--format=%s"}), "On main: older\n");
  EXPECT_EQ(repo.read("later.txt"), "later\n");
}

TEST(DispatchCli, AHookThatStopsACommitHasItsWholeOutputPrinted) {
  auto repo = changed_repo();
  const auto hook = repo.path() / ".git" / "hooks" / "pre-commit";
  // The hook prints twelve lines to stdout and one to stderr, then exits 1, so the commit is
  // refused.
  std::ofstream(hook)
      << "#!/bin/sh\nfor i in 1 2 3 4 5 6 7 8 9 10 11 12; do echo \"lint: problem $i\"; "
         "done\necho 'refusing commit, lint failed in a.txt' >&2\nexit 1\n";
  std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
  auto result = dispatch({repo.str(), R"("StageAll")", R"({"Commit":{"message":"m"}})"});
  std::string expected =
      "status: Commit stopped: the pre-commit hook failed (exit status 1)\n"
      "pre-commit hook failed (exit status 1):\n";
  for (int i = 1; i <= 12; ++i) expected += "lint: problem " + std::to_string(i) + "\n";
  expected += "refusing commit, lint failed in a.txt\n";
  // All twelve lines and the stderr line must appear, in order, after the hook's title.
  EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
  // No commit exists beyond the first one.
  EXPECT_EQ(repo.git({"log", "--format=%s"}), "start\n");
}

// A change made with a warning (a filter that failed but is not required) is handled, and the
// warning follows as the status.
TEST(DispatchCli, AWarningAfterASuccessIsNoFailure) {
  TempRepo repo;
  repo.commit_file(".gitattributes", "*.txt filter=bad\n", "attributes");
  // The clean filter runs `false`, which always fails; the file is still staged, unfiltered, with
  // a warning.
  repo.git({"config", "filter.bad.clean", "false"});
  repo.write("a.txt", "new\n");
  auto result = dispatch({repo.str(), R"({"StageFile":{"path":"a.txt"}})"});
  EXPECT_EQ(result.exit_status, 0) << result.out;
  EXPECT_EQ(result.out,
            "handled\nstatus: warning: a.txt: clean filter 'bad' failed: exit status 1; a.txt "
            "was used unfiltered\n");
  EXPECT_EQ(repo.git({"show", ":a.txt"}), "new\n");
}

TEST(DispatchCli, BadInputNeverCrashes) {
  auto repo = changed_repo();
  std::string huge = R"({"Commit":{"message":")" + std::string(100000, 'x') + R"("}})";
  // Five bad operations: truncated JSON, an unknown variant, a string where a number is needed,
  // trailing text after valid JSON, and a 100000-character message.
  auto result = dispatch({repo.str(), "{", R"("Unknown")", R"({"ApplyStash":{"index":"0"}})",
                          R"({"StageFile":{"path":"a.txt"}} trailing)", huge});
  EXPECT_EQ(result.exit_status, 1);
  std::vector<std::string> lines;
  std::string line;
  // Splits stdout on newlines; any text after the last newline is dropped.
  for (char c : result.out) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  ASSERT_EQ(lines.size(), 5u) << result.out;
  EXPECT_EQ(lines[0].rfind("failed: [json.exception.parse_error.101]", 0), 0u);
  EXPECT_EQ(lines[1].rfind("failed: unknown variant `Unknown`", 0), 0u);
  EXPECT_EQ(lines[2],
            "failed: invalid type for field `index`: string, expected an unsigned 64-bit integer");
  EXPECT_EQ(lines[3].rfind("failed: [json.exception.parse_error.101]", 0), 0u);
  // The huge message decodes and reaches the commit, which fails only because nothing is staged.
  EXPECT_EQ(lines[4], "failed: there are no staged changes to commit");
}

TEST(DispatchCli, FetchRunsThroughTheLifecycleAndWaits) {
  auto repo = changed_repo();
  TempDir bare;
  // A bare clone of the same repository serves as origin, so after the fetch origin/main equals
  // HEAD.
  testing::git(bare.path(), {"clone", "-q", "--bare", repo.str(), "origin.git"});
  repo.git({"remote", "add", "origin", (bare.path() / "origin.git").string()});
  auto result = dispatch(
      {repo.str(), R"({"Fetch":{"remote":"origin"}})", R"({"Push":{"remote":"nowhere"}})"});
  EXPECT_EQ(result.exit_status, 1);
  // The fetch is waited on until it completes before the push starts; the push to an unknown
  // remote then fails as a job.
  EXPECT_EQ(result.out.rfind("started\ncompleted\nstarted\nfailed: ", 0), 0u) << result.out;
  EXPECT_NE(result.out.find("nowhere"), std::string::npos);
  EXPECT_EQ(repo.git({"rev-parse", "origin/main"}), repo.git({"rev-parse", "HEAD"}));
}

TEST(DispatchCli, SampleRepositoryWithSnapshot) {
  // With --sample, the first argument is already an operation rather than a PATH.
  auto result = dispatch({"--sample", "--snapshot", R"({"StageFile":{"path":"src/app.rs"}})",
                          R"({"Commit":{"message":"  Demo  "}})"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  // Position of the second newline: the two "handled" lines come before the snapshot JSON.
  const auto newline = result.out.find('\n', result.out.find('\n') + 1);
  EXPECT_EQ(result.out.substr(0, newline + 1), "handled\nhandled\n");
  auto json = nlohmann::json::parse(result.out.substr(newline + 1));
  EXPECT_EQ(json["commits"][0]["id"], "19c8");
  // The spaces around the commit message are trimmed in the summary.
  EXPECT_EQ(json["commits"][0]["summary"], "Demo");
  EXPECT_EQ(json["staged"].size(), 0u);
}

TEST(DispatchCli, UsageAndMissingRepository) {
  EXPECT_EQ(dispatch({}).exit_status, 2);
  // An unknown option before the operations is a usage error.
  EXPECT_EQ(dispatch({"--bogus", R"("ShowHistory")"}).exit_status, 2);
  TempDir empty;
  auto result = dispatch({empty.str(), R"("ShowHistory")"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err, "No git repository at " + empty.str() + "\n");
  // Without PATH the current directory is used.
  auto repo = changed_repo();
  // Run from inside the repository with no PATH; the first argument is JSON, so the current
  // directory is used.
  auto here = dispatch({R"("StageAll")"}, repo.str());
  EXPECT_EQ(here.exit_status, 0) << here.err;
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "a.txt\nnew.txt\n");
}

}  // namespace
}  // namespace git_client
