#include <gtest/gtest.h>

#include <filesystem>

#include "testing/process.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::ProcessResult;
using testing::TempDir;
using testing::TempRepo;

// Text from numbered_lines with 30 lines and the listed line numbers changed; an empty list gives
// the committed base.
std::string numbered(std::initializer_list<int> changed) {
  return testing::numbered_lines(30, changed);
}

// Prepends the CLI path and the hunk subcommand and runs in cwd, so each test controls where the
// repository is searched from.
ProcessResult cli(const std::filesystem::path& cwd, std::vector<std::string> args) {
  args.insert(args.begin(), {GC_CLI_PATH, "hunk"});
  testing::ProcessOptions options;
  options.cwd = cwd.string();
  return testing::run_process(args, options);
}

// With git's three lines of context, the changes at 3, 15 and 27 stay apart, so the unstaged diff
// holds hunks 0 to 2 with headers @@ -1,6 +1,6 @@, @@ -12,7 +12,7 @@ and @@ -24,7 +24,7 @@.
struct ThreeHunkRepo {
  TempRepo repo;
  explicit ThreeHunkRepo(const std::string& name = "src/f.txt") {
    repo.commit_file(name, numbered({}), "base");
    repo.write(name, numbered({3, 15, 27}));
  }
};

TEST(HunkCli, StageUnstageDiscardPrintNothing) {
  ThreeHunkRepo r;
  auto staged = cli(r.repo.path(), {"stage", "src/f.txt", "1"});
  EXPECT_EQ(staged.exit_status, 0) << staged.err;
  EXPECT_EQ(staged.out, "");
  EXPECT_EQ(staged.err, "");
  const auto cached = r.repo.git({"diff", "--cached", "-U0"});
  EXPECT_NE(cached.find("+line 15 changed"), std::string::npos);
  EXPECT_EQ(cached.find("+line 3 changed"), std::string::npos);
  EXPECT_EQ(cached.find("+line 27 changed"), std::string::npos);

  // The staged diff holds that one hunk alone, so there it is index 0.
  auto unstaged = cli(r.repo.path(), {"unstage", "src/f.txt", "0"});
  EXPECT_EQ(unstaged.exit_status, 0) << unstaged.err;
  EXPECT_EQ(r.repo.git({"diff", "--cached"}), "");

  auto discarded = cli(r.repo.path(), {"discard", "--repo", r.repo.str(), "src/f.txt", "2"});
  EXPECT_EQ(discarded.exit_status, 0) << discarded.err;
  EXPECT_EQ(discarded.out + discarded.err, "");
  EXPECT_EQ(r.repo.read("src/f.txt"), numbered({3, 15}));
}

TEST(HunkCli, FindsRepositoryAboveTheWorkingDirectoryOrRepoOption) {
  ThreeHunkRepo r;
  TempDir elsewhere;
  auto from_sub = cli(r.repo.path() / "src", {"stage", "src/f.txt", "0"});
  EXPECT_EQ(from_sub.exit_status, 0) << from_sub.err;
  // --repo may name a directory inside the work tree; the cwd outside any repository then does not
  // matter.
  auto from_elsewhere = cli(
      elsewhere.path(), {"stage", "--repo=" + (r.repo.path() / "src").string(), "src/f.txt", "0"});
  EXPECT_EQ(from_elsewhere.exit_status, 0) << from_elsewhere.err;
  // --stat output starts with a space, so offset 1 means src/f.txt leads it.
  EXPECT_EQ(r.repo.git({"diff", "--cached", "--stat"}).find("src/f.txt"), 1u);
}

TEST(HunkCli, FailurePrintsTheSentenceWithItsCauseAndExitsOne) {
  ThreeHunkRepo r;
  TempDir elsewhere;
  struct Case {
    std::filesystem::path cwd;
    std::vector<std::string> args;
    std::string err;
  };
  // 18446744073709551615, the largest 64-bit unsigned value, still parses and fails only as not
  // found; ../outside gets past parsing and is refused by the apply step.
  const Case cases[] = {
      {r.repo.path(), {"stage", "src/f.txt", "3"}, "hunk 3 not found for src/f.txt\n"},
      {r.repo.path(),
       {"discard", "src/f.txt", "18446744073709551615"},
       "hunk 18446744073709551615 not found for src/f.txt\n"},
      {r.repo.path(), {"unstage", "src/f.txt", "0"}, "hunk 0 not found for src/f.txt\n"},
      {r.repo.path(),
       {"stage", "../outside", "0"},
       "git apply --cached hunk 0 of ../outside: path is outside the working tree\n"},
      {elsewhere.path(), {"stage", "f.txt", "0"}, "No git repository at " + elsewhere.str() + "\n"},
  };
  // Taken once before all cases, so a partial write by any failing case shows after the loop.
  const auto before = r.repo.git({"status", "--porcelain"});
  for (const auto& c : cases) {
    auto result = cli(c.cwd, c.args);
    EXPECT_EQ(result.exit_status, 1) << c.args[1];
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_EQ(r.repo.git({"status", "--porcelain"}), before);
  EXPECT_EQ(r.repo.git({"diff", "--cached"}), "");

  // Another process holding the index: the reason, not only what was tried.
  r.repo.write(".git/index.lock", "");
  auto locked = cli(r.repo.path(), {"stage", "src/f.txt", "0"});
  EXPECT_EQ(locked.exit_status, 1);
  EXPECT_EQ(locked.err,
            "Another git process is running (index.lock exists); try again when it has finished\n");
}

TEST(HunkCli, LeadingDashFileAfterDoubleDash) {
  ThreeHunkRepo r("-f.txt");
  // Without --, a file name starting with a dash is parsed as an option, which is a usage error.
  auto as_option = cli(r.repo.path(), {"stage", "-f.txt", "0"});
  EXPECT_EQ(as_option.exit_status, 2);
  auto result = cli(r.repo.path(), {"stage", "--", "-f.txt", "0"});
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(r.repo.git({"diff", "--cached", "--name-only"}), "-f.txt\n");
}

TEST(HunkCli, BadUsageExitsTwoAndTouchesNothing) {
  ThreeHunkRepo r;
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"apply", "src/f.txt", "0"},
      {"stage"},
      {"stage", "src/f.txt"},
      {"stage", "src/f.txt", "0", "extra"},
      {"stage", "src/f.txt", "-1"},
      {"stage", "src/f.txt", "+1"},
      {"stage", "src/f.txt", " 1"},
      {"stage", "src/f.txt", "1x"},
      {"stage", "src/f.txt", "18446744073709551616"},
      {"stage", "src/f.txt", ""},
      {"stage", "--repo"},
      {"stage", "--repo=", "src/f.txt", "0"},
      {"stage", "--force", "src/f.txt", "0"},
      {"stage", "--lines", "src/f.txt", "0"},
      {"stage", "--lines=", "src/f.txt", "0"},
      {"stage", "--lines", "3-1", "src/f.txt", "0"},
      {"stage", "--lines", "-3", "src/f.txt", "0"},
      {"stage", "src/f.txt", "0", "--lines"},
  };
  for (const auto& args : cases) {
    auto result = cli(r.repo.path(), args);
    // Labelled by the last argument; the empty case has none.
    EXPECT_EQ(result.exit_status, 2) << (args.empty() ? "" : args.back());
    EXPECT_NE(result.err.find("usage: git-client-cli hunk"), std::string::npos);
  }
  EXPECT_EQ(r.repo.git({"diff", "--cached"}), "");
}

// `--lines` moves only those changed lines, numbered as the diff shows them.
TEST(HunkCli, LinesMoveOnlyTheChosenChangedLines) {
  TempRepo repo;
  repo.commit_file("f.txt", "a\nb\nc\nd\ne\n", "base");
  repo.write("f.txt", "a\nB\nc\nx\ny\nd\ne\n");  // -b +B at 2, +x +y at 4-5
  // Numbers are new-side lines of the diff: 2 takes the -b +B change and 5 takes +y alone, so the
  // index gets B and y but not x.
  auto staged = cli(repo.path(), {"stage", "--lines", "2,5", "f.txt", "0"});
  EXPECT_EQ(staged.exit_status, 0) << staged.err;
  EXPECT_EQ(staged.out + staged.err, "");
  EXPECT_EQ(repo.git({"show", ":f.txt"}), "a\nB\nc\ny\nd\ne\n");

  // In the staged diff "+y" is line 4 now.
  auto unstaged = cli(repo.path(), {"unstage", "--lines=4", "f.txt", "0"});
  EXPECT_EQ(unstaged.exit_status, 0) << unstaged.err;
  EXPECT_EQ(repo.git({"show", ":f.txt"}), "a\nB\nc\nd\ne\n");

  // Against the index, the work tree adds x at 4 and y at 5; discarding 4 drops x and keeps y.
  auto discarded = cli(repo.path(), {"discard", "--lines", "4", "f.txt", "0"});
  EXPECT_EQ(discarded.exit_status, 0) << discarded.err;
  EXPECT_EQ(repo.read("f.txt"), "a\nB\nc\ny\nd\ne\n");

  const auto before = repo.git({"status", "--porcelain=v2", "-z"});
  auto none = cli(repo.path(), {"stage", "--lines", "1", "f.txt", "0"});
  EXPECT_EQ(none.exit_status, 1);
  EXPECT_NE(none.err.find("no changed line"), std::string::npos) << none.err;
  EXPECT_EQ(repo.git({"status", "--porcelain=v2", "-z"}), before);
}

// The header line as the diff shows it names the hunk wherever it sits; a header no hunk of
// the current diff has writes nothing.
TEST(HunkCli, HeaderLineNamesTheHunk) {
  ThreeHunkRepo r;
  // A changed binary file has a diff entry with no text hunks; the last refused case below uses
  // it.
  r.repo.commit_file("bin", std::string("\0\1\2binary", 9), "binary");
  r.repo.write("bin", std::string("\0\1\3binary", 9));
  // The header exactly as git prints it, function heading included.
  const auto diff = r.repo.git({"diff"});
  const auto header_at = diff.find("@@ -12,7 +12,7 @@");
  ASSERT_NE(header_at, std::string::npos);
  // Cut at the line end, so the argument keeps the heading git appends after the second @@.
  const auto header = diff.substr(header_at, diff.find('\n', header_at) - header_at);
  EXPECT_EQ(header, "@@ -12,7 +12,7 @@ line 11");
  auto staged = cli(r.repo.path(), {"stage", "src/f.txt", header});
  EXPECT_EQ(staged.exit_status, 0) << staged.err;
  EXPECT_EQ(staged.out + staged.err, "");
  const auto cached = r.repo.git({"diff", "--cached", "-U0"});
  EXPECT_NE(cached.find("+line 15 changed"), std::string::npos);
  EXPECT_EQ(cached.find("+line 3 changed"), std::string::npos);

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // In order: a hunk already staged, a hunk absent from the staged diff, a right range with a
  // heading git does not give it, and a header for a binary file.
  const Case refused[] = {
      {{"stage", "src/f.txt", "@@ -12,7 +12,7 @@"},
       "src/f.txt has no hunk @@ -12,7 +12,7 @@\n"},  // already staged: a header of the other side
      {{"unstage", "src/f.txt", "@@ -1,6 +1,6 @@"}, "src/f.txt has no hunk @@ -1,6 +1,6 @@\n"},
      {{"discard", "src/f.txt", "@@ -1,6 +1,6 @@ int main()"},
       "src/f.txt has no hunk @@ -1,6 +1,6 @@ int main()\n"},
      {{"stage", "bin", "@@ -1 +1 @@"}, "bin has no hunk @@ -1 +1 @@\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args.back());
    const auto before = r.repo.git({"status", "--porcelain=v2", "-z"});
    const auto index_before = r.repo.git({"ls-files", "-s"});
    auto result = cli(r.repo.path(), c.args);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(r.repo.git({"status", "--porcelain=v2", "-z"}), before);
    EXPECT_EQ(r.repo.git({"ls-files", "-s"}), index_before);
    EXPECT_EQ(r.repo.read("src/f.txt"), numbered({3, 15, 27}));
  }

  // Texts that are no header at all are usage errors.
  const std::vector<std::string> not_headers = {
      "@@",
      "@@ -1,6 +1,6",
      "@@ -a,b +c,d @@",
      "@@ -1,6 +1,6 @@x",
      "@@ +1,6 -1,6 @@",
      "@@ -99999999999,6 +1,6 @@",
      "line 15 changed",
      "-@@ -1 +1 @@",
      "@@ -1 +1 @@ " + std::string(100000, 'x') + "\xff",
      std::string(100000, '@'),  // an argument holds at most 128 KiB
  };
  for (const auto& text : not_headers) {
    SCOPED_TRACE(text.substr(0, 40));
    // -- lets texts starting with - reach the header parser.
    auto result = cli(r.repo.path(), {"discard", "--", "src/f.txt", text});
    // Only the text with the long heading and the 0xff byte parses as a header; it names no hunk,
    // so it exits 1, and every other text is a usage error.
    EXPECT_EQ(result.exit_status, text.starts_with("@@ -1 +1 @@ x") ? 1 : 2) << result.err;
  }
  EXPECT_EQ(r.repo.read("src/f.txt"), numbered({3, 15, 27}));

  auto discarded = cli(r.repo.path(), {"discard", "src/f.txt", "@@ -24,7 +24,7 @@"});
  EXPECT_EQ(discarded.exit_status, 0) << discarded.err;
  auto unstaged = cli(r.repo.path(), {"unstage", "src/f.txt", "@@ -12,7 +12,7 @@"});
  EXPECT_EQ(unstaged.exit_status, 0) << unstaged.err;
  EXPECT_EQ(r.repo.git({"diff", "--cached"}), "");
  EXPECT_EQ(r.repo.read("src/f.txt"), numbered({3, 15}));
}

}  // namespace
}  // namespace git_client
