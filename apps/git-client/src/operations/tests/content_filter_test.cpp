/*
 * Checks that staging, discarding and checkout run content filters the way git does. This covers
 * clean commands with %f, smudge commands, a long-running process filter speaking the packet
 * protocol, and required versus optional drivers that fail, hang or are missing. Git's own
 * hash-object and git add serve as the reference for what the index should hold. The fixture
 * raises the per-file time limit in SetUp; TearDown stops filter processes left running and
 * restores default limits, since both outlive a single test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "common/content_filters.hpp"
#include "operations/branches.hpp"
#include "operations/index_operations.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::TempDir;
using testing::TempRepo;

// A filter process speaking git's long-running protocol: upper-cases on clean, lower-cases on
// smudge, and logs "pid command pathname" for every request it serves.
constexpr const char* kProcessFilter = R"PY(
import os, sys
log_path = sys.argv[1]
inp, out = sys.stdin.buffer, sys.stdout.buffer

def read_packet():
    header = inp.read(4)
    if len(header) < 4:
        sys.exit(0)
    size = int(header, 16)
    return None if size == 0 else inp.read(size - 4)

def read_list():
    items = []
    while True:
        p = read_packet()
        if p is None:
            return items
        items.append(p)

def write_packet(data):
    out.write(b"%04x" % (len(data) + 4) + data)

def flush():
    out.write(b"0000")
    out.flush()

assert read_list() == [b"git-filter-client\n", b"version=2\n"]
write_packet(b"git-filter-server\n"); write_packet(b"version=2\n"); flush()
read_list()
write_packet(b"capability=clean\n"); write_packet(b"capability=smudge\n"); flush()
while True:
    keys = dict(p.rstrip(b"\n").split(b"=", 1) for p in read_list())
    content = b"".join(read_list())
    with open(log_path, "ab") as log:
        log.write(b"%d %s %s\n" % (os.getpid(), keys[b"command"], keys[b"pathname"]))
    if keys[b"pathname"].startswith(b"refuse"):
        write_packet(b"status=error\n"); flush()
        continue
    result = content.upper() if keys[b"command"] == b"clean" else content.lower()
    write_packet(b"status=success\n"); flush()
    for i in range(0, len(result), 65516):
        write_packet(result[i:i + 65516])
    flush(); flush()
)PY";

// Returns one ls-files -s line such as "100644 <id> 0\ta.txt\n", or an empty string when the path
// is not in the index.
std::string blob_in_index(const TempRepo& repo, const std::string& path) {
  return repo.git({"ls-files", "-s", "--", path});
}

// What `git add` stores for the file as it is now: git's own filtering is the reference.
std::string git_hash(const TempRepo& repo, const std::string& path) {
  // hash-object applies the path's filters by default and only prints the id; the trailing newline
  // is stripped to compare with index_blob_id.
  std::string id = repo.git({"hash-object", "--", path});
  while (!id.empty() && id.back() == '\n') id.pop_back();
  return id;
}

std::string index_blob_id(const TempRepo& repo, const std::string& path) {
  std::string line = blob_in_index(repo, path);
  // Seven skips "100644 " and forty is the length of a hex object id, so this assumes a regular
  // file's mode and 40-character ids.
  return line.substr(7, 40);  // "100644 <id> 0\t<path>"
}

class ContentFilter : public ::testing::Test {
 protected:
  // Twenty seconds per file leaves room for interpreter start-up in the process-filter test.
  void SetUp() override {
    ContentFilterLimits limits;
    limits.per_file = std::chrono::seconds(20);
    set_content_filter_limits(limits);
  }
  void TearDown() override {
    // Long-running filter processes outlive a single call, so they are stopped before the next
    // test starts.
    stop_filter_processes();
    set_content_filter_limits(ContentFilterLimits{});
  }

  // A script file in the test's own folder; returns its absolute path.
  std::string script(const std::string& name, const std::string& text) {
    // Scripts go in tools_, outside any repository, so they never show up in a status.
    auto path = tools_.path() / name;
    std::ofstream(path) << text;
    return path.string();
  }

  TempDir tools_;
};

TEST_F(ContentFilter, CleanAndSmudgeCommandsAsGitAppliesThem) {
  TempRepo repo;
  const std::string names = (tools_.path() / "names").string();
  // The script appends its first argument, the %f path, to names, then upper-cases stdin to
  // stdout.
  const std::string clean =
      script("clean.sh", "printf '%s\\n' \"$1\" >> '" + names + "'\ntr a-z A-Z\n");
  const std::string smudge = script("smudge.sh", "tr A-Z a-z\n");
  repo.git({"config", "filter.upper.clean", "sh '" + clean + "' %f"});
  repo.git({"config", "filter.upper.smudge", "sh '" + smudge + "'"});
  repo.commit_file(".gitattributes", "*.txt filter=upper\n", "attributes");
  repo.git({"branch", "other"});

  // A file name a shell would act on must reach the command as one argument, unchanged.
  const std::string hostile = "a $(touch pwned); b`touch pwned2`'.txt";
  for (const std::string& path : {std::string("plain.txt"), hostile}) {
    repo.write(path, "hello filters\n");
    ASSERT_TRUE(stage_file(repo.str(), path)) << path;
    // The index must hold what git's own filtering stores, and the blob is the upper-cased
    // content.
    EXPECT_EQ(index_blob_id(repo, path), git_hash(repo, path)) << path;
    EXPECT_EQ(repo.git({"cat-file", "-p", ":" + path}), "HELLO FILTERS\n");
  }
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "pwned"));
  EXPECT_FALSE(std::filesystem::exists(repo.path() / "pwned2"));
  // Both git's runs (hash-object) and ours logged exactly the two names.
  std::ifstream seen(names);
  // A set is used because git's run and ours log the same two names.
  std::set<std::string> logged;
  for (std::string line; std::getline(seen, line);) logged.insert(line);
  EXPECT_EQ(logged, (std::set<std::string>{"plain.txt", hostile}));

  // Discard writes the smudged content back, and git then sees nothing to change.
  repo.git({"commit", "-q", "-m", "filtered"});
  repo.write("plain.txt", "changed\n");
  // discard_file rewrites the file from the index through smudge, lower-casing "HELLO FILTERS\n"
  // back. A clean status then shows that cleaning the result matches the index.
  ASSERT_TRUE(discard_file(repo.str(), "plain.txt"));
  EXPECT_EQ(repo.read("plain.txt"), "hello filters\n");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");

  // A checkout smudges what it writes.
  ASSERT_TRUE(checkout_branch(repo.str(), "other"));
  ASSERT_TRUE(checkout_branch(repo.str(), "main"));
  EXPECT_EQ(repo.read(hostile), "hello filters\n");
  EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

TEST_F(ContentFilter, LongRunningProcessFilterIsSpokenToAsGitDoes) {
  TempRepo repo;
  const std::string log = (tools_.path() / "requests").string();
  const std::string filter = script("filter.py", kProcessFilter);
  // The system's interpreter: a version manager's wrapper would cost seconds per start.
  const std::string python =
      std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  // The process command is started once and serves many requests; the script receives the log path
  // as its argument.
  repo.git({"config", "filter.proc.process", python + " '" + filter + "' '" + log + "'"});
  // Required, so a filter error fails staging instead of letting content through.
  repo.git({"config", "filter.proc.required", "true"});
  repo.commit_file(".gitattributes", "*.dat filter=proc\n", "attributes");

  // Each data packet carries at most 65516 bytes, so 200000 bytes take four packets each way:
  // three full ones and one of 3452.
  const std::string big(200'000, 'x');  // several packets each way
  repo.write("one.dat", "first file\n");
  repo.write("two.dat", big);
  ASSERT_TRUE(stage_all(repo.str()));
  EXPECT_EQ(index_blob_id(repo, "one.dat"), git_hash(repo, "one.dat"));
  EXPECT_EQ(index_blob_id(repo, "two.dat"), git_hash(repo, "two.dat"));
  EXPECT_EQ(repo.git({"cat-file", "-p", ":one.dat"}), "FIRST FILE\n");

  // Both files went to one process.
  std::ifstream requests(log);
  std::string pid_one, pid_two, command, path;
  // Each log record is "pid command pathname"; equal pids for the first two requests show one
  // process served both files.
  requests >> pid_one >> command >> path;
  EXPECT_EQ(command + " " + path, "clean one.dat");
  requests >> pid_two >> command >> path;
  EXPECT_EQ(pid_one, pid_two);

  repo.git({"commit", "-q", "-m", "filtered"});
  repo.write("one.dat", "changed\n");
  // Smudge lower-cases the stored "FIRST FILE\n" back to the original.
  ASSERT_TRUE(discard_file(repo.str(), "one.dat"));
  EXPECT_EQ(repo.read("one.dat"), "first file\n");

  // A file the process answers with an error is refused; the index keeps what it had.
  repo.write("refuse.dat", "no\n");
  // The script answers status=error for every pathname starting with "refuse".
  auto refused = stage_file(repo.str(), "refuse.dat");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().full().find("clean filter 'proc' failed"), std::string::npos)
      << refused.error().full();
  // Empty output means refuse.dat never entered the index.
  EXPECT_EQ(blob_in_index(repo, "refuse.dat"), "");
}

// One driver setup: its name, the filter.<driver>.<key> settings, and a piece of the expected
// error.
struct FailingFilter {
  const char* driver;
  std::vector<std::pair<std::string, std::string>> config;
  const char* expected;
};

TEST_F(ContentFilter, FailingOrMissingRequiredFilterRefusesAndLeavesTheIndex) {
  // "false" exits nonzero, and a missing program cannot start either as a command or as a process.
  // A required driver with only smudge fails on clean.
  const FailingFilter cases[] = {
      {"bad", {{"clean", "false"}, {"required", "true"}}, "clean filter 'bad' failed"},
      {"gone",
       {{"clean", "no-such-filter-program --x %f"}, {"required", "true"}},
       "clean filter 'gone' cannot be run"},
      {"gone",
       {{"process", "no-such-filter-program"}, {"required", "true"}},
       "clean filter 'gone' cannot be run"},
      {"half", {{"smudge", "cat"}, {"required", "true"}}, "clean filter 'half' failed"},
  };
  for (const auto& c : cases) {
    TempRepo repo;
    repo.commit_file("a.txt", "kept\n", "first");
    repo.write(".gitattributes", std::string("*.txt filter=") + c.driver + "\n");
    for (const auto& [key, value] : c.config) {
      repo.git({"config", std::string("filter.") + c.driver + "." + key, value});
    }
    // Taken before the change, so the index line must stay the committed one.
    const std::string before = blob_in_index(repo, "a.txt");
    repo.write("a.txt", "changed\n");
    auto staged = stage_file(repo.str(), "a.txt");
    ASSERT_FALSE(staged) << c.expected;
    EXPECT_NE(staged.error().full().find(c.expected), std::string::npos) << staged.error().full();
    EXPECT_EQ(blob_in_index(repo, "a.txt"), before) << c.expected;
  }
}

// As git does, a failing filter that is not required lets the content through unfiltered, and
// says so.
TEST_F(ContentFilter, FailingFilterThatIsNotRequiredStagesTheContentUnfilteredWithAWarning) {
  // The same failures as the required cases, minus the smudge-only driver.
  const FailingFilter cases[] = {
      {"bad", {{"clean", "false"}}, "clean filter 'bad' failed"},
      {"gone", {{"clean", "no-such-filter-program --x %f"}}, "clean filter 'gone' cannot be run"},
      {"gone", {{"process", "no-such-filter-program"}}, "clean filter 'gone' cannot be run"},
  };
  for (const auto& c : cases) {
    TempRepo repo;
    // oracle gets identical setup and is staged by git add, whose index entry is the reference.
    TempRepo oracle;
    for (const TempRepo* r : {&repo, &oracle}) {
      r->commit_file("a.txt", "kept\n", "first");
      r->write(".gitattributes", std::string("*.txt filter=") + c.driver + "\n");
      for (const auto& [key, value] : c.config) {
        r->git({"config", std::string("filter.") + c.driver + "." + key, value});
      }
      r->write("a.txt", "changed\n");
    }
    // Drains warnings left by earlier work so exactly one is counted for this call.
    take_content_filter_warnings();
    auto staged = stage_file(repo.str(), "a.txt");
    ASSERT_TRUE(staged) << c.expected << ": " << staged.error().full();
    const auto warnings = take_content_filter_warnings();
    ASSERT_EQ(warnings.size(), 1u) << c.expected;
    EXPECT_NE(warnings[0].find(c.expected), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("a.txt was used unfiltered"), std::string::npos) << warnings[0];
    testing::git_result(oracle.path(), {"add", "a.txt"});
    // The whole ls-files line is compared, so mode, id and path must all match git's.
    EXPECT_EQ(blob_in_index(repo, "a.txt"), blob_in_index(oracle, "a.txt")) << c.expected;
  }
}

// A required smudge that fails refuses the checkout, naming the driver; one that is not
// required writes the content unfiltered, with a warning, as git does.
TEST_F(ContentFilter, FailingSmudgeRefusesTheCheckoutOnlyWhenRequired) {
  for (const bool required : {true, false}) {
    SCOPED_TRACE(required ? "required" : "not required");
    TempRepo repo;
    repo.commit_file(".gitattributes", "*.txt filter=bad\n", "attributes");
    repo.commit_file("a.txt", "kept\n", "first");
    repo.git({"config", "filter.bad.clean", "cat"});
    // The smudge command exits with status 3, which the error text must quote.
    repo.git({"config", "filter.bad.smudge", "exit 3"});
    repo.git({"config", "filter.bad.required", required ? "true" : "false"});
    repo.write("a.txt", "changed\n");
    take_content_filter_warnings();
    // discard_file writes the index content back through smudge, which is where the failure
    // happens.
    auto discarded = discard_file(repo.str(), "a.txt");
    if (required) {
      ASSERT_FALSE(discarded);
      EXPECT_NE(discarded.error().full().find("a.txt: smudge filter 'bad' failed: exit status 3"),
                std::string::npos)
          << discarded.error().full();
    } else {
      ASSERT_TRUE(discarded) << discarded.error().full();
      // Clean was cat, so the stored content is "kept\n" and comes back unchanged when smudge
      // fails.
      EXPECT_EQ(repo.read("a.txt"), "kept\n");
      const auto warnings = take_content_filter_warnings();
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find("smudge filter 'bad' failed"), std::string::npos);
    }
  }
}

TEST_F(ContentFilter, UndefinedOrOneSidedDriversPassContentThroughAsGitDoes) {
  TempRepo repo;
  repo.commit_file("a.txt", "kept\n", "first");
  // filter=undefined names no configured driver, and smudgeonly has no clean command, so staging
  // both must match git's unfiltered hashes.
  repo.write(".gitattributes", "a.txt filter=undefined\nb.txt filter=smudgeonly\n");
  repo.git({"config", "filter.smudgeonly.smudge", "cat"});
  repo.write("a.txt", "raw a\n");
  repo.write("b.txt", "raw b\n");
  ASSERT_TRUE(stage_all(repo.str()));
  EXPECT_EQ(index_blob_id(repo, "a.txt"), git_hash(repo, "a.txt"));
  EXPECT_EQ(index_blob_id(repo, "b.txt"), git_hash(repo, "b.txt"));
}

TEST_F(ContentFilter, AFilterThatHangsEndsAtTheLimit) {
  ContentFilterLimits limits;
  // Half a second, well under the command's 30-second sleep; TearDown restores the default limits.
  limits.per_file = std::chrono::milliseconds(500);
  set_content_filter_limits(limits);
  TempRepo repo;
  repo.git({"config", "filter.slow.clean", "sleep 30"});
  repo.git({"config", "filter.slow.required", "true"});
  repo.write(".gitattributes", "*.txt filter=slow\n");
  repo.write("a.txt", "x\n");
  const auto start = std::chrono::steady_clock::now();
  auto staged = stage_file(repo.str(), "a.txt");
  ASSERT_FALSE(staged);
  // Ten seconds bounds the wait, showing the filter was stopped at the limit rather than awaited.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_NE(staged.error().full().find("time limit"), std::string::npos) << staged.error().full();
}

}  // namespace
}  // namespace git_client
