/*
 * Tests how commit and stage_all_and_commit run git's commit hooks: which hooks run, with which
 * arguments, environment and folder, and how message hooks change the stored message. A failing
 * hook before the commit stops it and leaves the repository as it was. core.hooksPath, the exec
 * bit and skip_hooks change which scripts run. Each commit records into a HookTranscript, whose
 * runs hold each hook's name, exit status and output and whose stopped_by names a hook that
 * stopped the commit. Hooks are small shell scripts written into the hooks folder, and git's own
 * commit is run where its behaviour is the reference.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "operations/commit.hpp"
#include "operations/tests/repo_state.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::capture_state;
using testing::TempRepo;

// Writes an executable (or, with `executable` false, a plain) hook script.
void write_hook(const std::filesystem::path& folder, const std::string& name,
                const std::string& body, bool executable = true) {
  std::filesystem::create_directories(folder);
  const auto file = folder / name;
  // Binary mode keeps the script's newlines exactly as written.
  std::ofstream(file, std::ios::binary) << "#!/bin/sh\n" << body;
  ::chmod(file.c_str(), executable ? 0755 : 0644);
}

std::filesystem::path hooks_of(const TempRepo& repo) {
  return repo.path() / ".git" / "hooks";
}

// The message stored in HEAD's commit, byte for byte.
std::string message_of_head(const TempRepo& repo) {
  const std::string raw = repo.git({"cat-file", "commit", "HEAD"});
  // In a raw commit object the headers end at the first blank line; everything after it is the
  // message.
  return raw.substr(raw.find("\n\n") + 2);
}

TEST(CommitHooks, RunWithGitsArgumentsEnvironmentAndFolder) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  const auto log = repo.path() / "hook.log";
  // Each hook appends one line with its name, arguments, GIT_INDEX_FILE, GIT_DIR, working folder,
  // and the staged names joined with commas.
  const std::string report =
      "echo \"$(basename \"$0\") args=[$*] index=$GIT_INDEX_FILE dir=$GIT_DIR pwd=$(pwd) "
      "staged=$(git diff --cached --name-only | tr '\\n' ,)\" >>'" +
      log.string() + "'\n";
  for (const char* name : {"pre-commit", "prepare-commit-msg", "commit-msg", "post-commit"}) {
    write_hook(hooks_of(repo), name, report);
  }
  repo.write("b.txt", "b\n");
  repo.git({"add", "b.txt"});

  HookTranscript transcript;
  // The message already ends in a newline, so the stored message must match it byte for byte.
  auto made = commit(repo.str(), "message\n", {}, &transcript);
  ASSERT_TRUE(made) << made.error().full();

  const std::string git_dir = (repo.path() / ".git").string();
  const std::string common =
      " index=" + git_dir + "/index dir=" + git_dir + " pwd=" + repo.str() + " staged=";
  const std::string editmsg = git_dir + "/COMMIT_EDITMSG";
  // Expected order: pre-commit; prepare-commit-msg with the message file and the source "message";
  // commit-msg with the message file; then post-commit, which sees nothing staged because the
  // commit is done.
  EXPECT_EQ(testing::read_file(log),
            "pre-commit args=[]" + common + "b.txt,\n" + "prepare-commit-msg args=[" + editmsg +
                " message]" + common + "b.txt,\n" + "commit-msg args=[" + editmsg + "]" + common +
                "b.txt,\n" + "post-commit args=[]" + common + "\n");
  ASSERT_EQ(transcript.runs.size(), 4u);
  EXPECT_FALSE(transcript.stopped_by);
  EXPECT_EQ(message_of_head(repo), "message\n");
}

TEST(CommitHooks, MessageHooksEditTheMessageThatIsCommitted) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  // prepare-commit-msg prepends text through a temporary file moved over the original, and
  // commit-msg appends a trailer; both edits must reach the commit.
  write_hook(hooks_of(repo), "prepare-commit-msg",
             "printf '[prepared] ' | cat - \"$1\" >\"$1.t\" && mv \"$1.t\" \"$1\"\n");
  write_hook(hooks_of(repo), "commit-msg", "printf '\\nChecked-by: hook\\n' >>\"$1\"\n");
  auto made = commit(repo.str(), "subject");
  ASSERT_TRUE(made) << made.error().full();
  EXPECT_EQ(message_of_head(repo), "[prepared] subject\n\nChecked-by: hook\n");
}

// A hook name, and whether its failure must stop the commit.
struct StoppingHook {
  const char* hook;
  bool stops;
};

TEST(CommitHooks, AFailingHookBeforeTheCommitStopsItAndShowsItsOutput) {
  for (const auto& [hook, stops] :
       {StoppingHook{"pre-commit", true}, StoppingHook{"prepare-commit-msg", true},
        StoppingHook{"commit-msg", true}, StoppingHook{"post-commit", false}}) {
    SCOPED_TRACE(hook);
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    // Two hundred lines on stdout, one on stderr, then exit 3, to show the output is kept whole
    // and in order, with both streams.
    write_hook(hooks_of(repo), hook,
               "i=0; while [ $i -lt 200 ]; do echo \"line $i\"; i=$((i+1)); done\n"
               "echo 'b.txt:1: trailing space' >&2\nexit 3\n");
    repo.write("b.txt", "b \n");
    repo.git({"add", "b.txt"});
    const auto before = capture_state(repo);

    HookTranscript transcript;
    auto made = commit(repo.str(), "add b", {}, &transcript);
    ASSERT_EQ(transcript.runs.size(), 1u);
    EXPECT_EQ(transcript.runs[0].hook, hook);
    EXPECT_EQ(transcript.runs[0].exit_status, 3);
    EXPECT_TRUE(transcript.runs[0].output.starts_with("line 0\n"));
    EXPECT_TRUE(transcript.runs[0].output.ends_with("line 199\nb.txt:1: trailing space\n"));
    if (stops) {
      ASSERT_FALSE(made);
      EXPECT_EQ(made.error().sentence(),
                "Commit stopped: the " + std::string(hook) + " hook failed (exit status 3)");
      EXPECT_EQ(transcript.stopped_by, hook);
      // A stopped commit writes nothing.
      EXPECT_EQ(capture_state(repo), before);
    } else {
      // post-commit runs once the commit exists, so its failure is recorded but the commit stands.
      ASSERT_TRUE(made) << made.error().full();
      EXPECT_FALSE(transcript.stopped_by);
      EXPECT_EQ(message_of_head(repo), "add b\n");
    }
  }
}

TEST(CommitHooks, AHookWithoutTheExecBitIsIgnoredAsGitIgnoresIt) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  write_hook(hooks_of(repo), "pre-commit", "exit 1\n", false);
  HookTranscript transcript;
  ASSERT_TRUE(commit(repo.str(), "second", {}, &transcript));
  EXPECT_TRUE(transcript.runs.empty());
  // git itself commits too.
  EXPECT_EQ(testing::git_result(repo.path(), {"commit", "-q", "--allow-empty", "-m", "third"})
                .exit_status,
            0);
}

TEST(CommitHooks, CoreHooksPathReplacesTheRepositorysHooksFolder) {
  for (const bool absolute : {false, true}) {
    SCOPED_TRACE(absolute);
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    write_hook(hooks_of(repo), "pre-commit", "echo from .git/hooks; exit 1\n");
    write_hook(repo.path() / "shared-hooks", "pre-commit", "echo from shared; exit 1\n");
    // git takes a relative core.hooksPath from the top of the working tree; both forms must pick
    // the shared folder over .git/hooks.
    repo.git({"config", "core.hooksPath",
              absolute ? (repo.path() / "shared-hooks").string() : "shared-hooks"});
    HookTranscript transcript;
    auto made = commit(repo.str(), "second", {}, &transcript);
    ASSERT_FALSE(made);
    ASSERT_EQ(transcript.runs.size(), 1u);
    EXPECT_EQ(transcript.runs[0].output, "from shared\n");
    // The oracle agrees.
    const auto by_git = testing::git_result(repo.path(), {"commit", "--allow-empty", "-m", "x"});
    EXPECT_NE(by_git.exit_status, 0);
  }
}

TEST(CommitHooks, SkipHooksLeavesOutPreCommitAndCommitMsgLikeNoVerify) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  write_hook(hooks_of(repo), "pre-commit", "exit 1\n");
  write_hook(hooks_of(repo), "commit-msg", "exit 1\n");
  write_hook(hooks_of(repo), "prepare-commit-msg", "echo ' (prepared)' >>\"$1\"\n");
  HookTranscript transcript;
  CommitOptions options;
  options.skip_hooks = true;
  // Like --no-verify, skip_hooks leaves out pre-commit and commit-msg, but prepare-commit-msg
  // still runs and appends to the message.
  auto made = commit(repo.str(), "second", options, &transcript);
  ASSERT_TRUE(made) << made.error().full();
  ASSERT_EQ(transcript.runs.size(), 1u);
  EXPECT_EQ(transcript.runs[0].hook, "prepare-commit-msg");
  EXPECT_EQ(message_of_head(repo), "second\n (prepared)\n");
}

TEST(CommitHooks, PreCommitMayStageFilesIntoThePlainCommit) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  // The hook stages a new file while the commit is under way, and the commit must include it.
  write_hook(hooks_of(repo), "pre-commit", "echo generated >gen.txt && git add gen.txt\n");
  auto made = commit(repo.str(), "with generated file");
  ASSERT_TRUE(made) << made.error().full();
  EXPECT_EQ(repo.git({"show", "--name-only", "--format=", "HEAD"}), "gen.txt\n");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

TEST(CommitHooks, StageAndCommitHooksSeeTheLockedIndexBeingCommitted) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  // The log lives outside the working tree, so writing it adds no untracked file to the status
  // checked below.
  const auto log = repo.path() / ".." / (repo.path().filename().string() + "-hook.log");
  write_hook(hooks_of(repo), "pre-commit",
             "echo \"$GIT_INDEX_FILE $(git diff --cached --name-only | tr '\\n' ,)\" >'" +
                 log.string() + "'\necho generated >gen.txt && git add gen.txt\n");
  repo.write("a.txt", "changed\n");
  auto made = stage_all_and_commit(repo.str(), "everything");
  ASSERT_TRUE(made) << made.error().full();
  // GIT_INDEX_FILE is the index.lock file, and the hook already sees a.txt staged, so staging
  // happens in the locked index before the hooks run.
  EXPECT_EQ(testing::read_file(log), (repo.path() / ".git" / "index.lock").string() + " a.txt,\n");
  std::filesystem::remove(log);
  EXPECT_EQ(repo.git({"show", "--name-only", "--format=", "HEAD"}), "a.txt\ngen.txt\n");
  // The lock is gone once the commit is done.
  EXPECT_FALSE(std::filesystem::exists(repo.path() / ".git" / "index.lock"));
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

TEST(CommitHooks, AFailingHookInStageAndCommitLeavesTheIndexAsItWas) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  // commit-msg fails after everything has been staged.
  write_hook(hooks_of(repo), "commit-msg", "echo 'no ticket number' >&2; exit 1\n");
  repo.write("a.txt", "changed\n");
  const auto before = capture_state(repo);
  HookTranscript transcript;
  auto made = stage_all_and_commit(repo.str(), "everything", {}, &transcript);
  ASSERT_FALSE(made);
  EXPECT_EQ(transcript.runs.at(0).output, "no ticket number\n");
  // Staging happened only in the lock file, so with the commit stopped the index is as it was and
  // the lock is removed.
  EXPECT_EQ(capture_state(repo), before);
  EXPECT_FALSE(std::filesystem::exists(repo.path() / ".git" / "index.lock"));
}

}  // namespace
}  // namespace git_client
