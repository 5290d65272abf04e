// Merges, cherry-picks and reverts through `dispatch`, each scenario run a second time with the
// git CLI on a twin repository: both must leave the same history (trees, parents, authors and
// messages), the same work tree and index, and the same stopped state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "testing/process.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::TempDir;
using testing::TempRepo;

ProcessResult dispatch(const fs::path& repo, const std::string& operation) {
  testing::ProcessOptions options;
  options.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}};
  return testing::run_process({GC_CLI_PATH, "dispatch", repo.string(), operation}, options);
}

// git run as a user at a terminal would, with no editor to wait for.
ProcessResult git_at(const fs::path& repo, std::vector<std::string> args) {
  args.insert(args.begin(), {"git", "-C", repo.string()});
  testing::ProcessOptions options;
  options.env = {{"GIT_EDITOR", ":"}, {"LANG", "C.UTF-8"}};
  return testing::run_process(args, options);
}

std::string out(const fs::path& repo, std::vector<std::string> args) {
  return git_at(repo, std::move(args)).out;
}

std::string file_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The history HEAD reaches, by content: each commit's tree, its parents' trees, its author and
// message, and the author date where it was carried over from an older commit (made in 2020).
std::string history(const fs::path& repo) {
  std::string parent_trees;
  std::string word;
  for (char c : out(repo, {"log", "--topo-order", "--format=%P", "HEAD"})) {
    if (c != ' ' && c != '\n') {
      word += c;
      continue;
    }
    if (!word.empty()) parent_trees += out(repo, {"rev-parse", word + "^{tree}"});
    if (c == '\n') parent_trees += "|\n";
    word.clear();
  }
  return out(repo, {"log", "--topo-order", "--format=%T|%an <%ae>|%B%x00", "HEAD"}) + parent_trees +
         out(repo, {"log", "--format=%ad", "--date=iso", "--until=2021-01-01"});
}

// Everything else a user or a terminal git reads after the scenario.
std::string everything(const fs::path& repo) {
  std::string text = history(repo);
  // Commit ids hold the second each commit was made in: the twins are compared by content.
  text += out(repo, {"status", "--porcelain=v2", "--untracked-files=all"});
  text += out(repo, {"rev-parse", "--abbrev-ref", "HEAD"});
  text += out(repo, {"diff"});
  text += out(repo, {"diff", "--cached"});
  text += out(repo, {"ls-files", "--stage"});
  for (const char* file : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "CHERRY_PICK_HEAD",
                           "REVERT_HEAD", "sequencer/todo"}) {
    const fs::path at = repo / ".git" / file;
    text += std::string(file) + (fs::exists(at) ? ":present\n" : ":absent\n");
    if (std::string(file) == "MERGE_MSG" && fs::exists(at)) text += file_text(at);
  }
  for (const auto& entry : fs::recursive_directory_iterator(repo)) {
    const auto relative = fs::relative(entry.path(), repo).string();
    if (relative.starts_with(".git") || !entry.is_regular_file()) continue;
    text += relative + ":" + file_text(entry.path()) + "|";
  }
  return text;
}

void commit_at(const TempRepo& repo, const std::string& file, const std::string& content,
               const std::string& message) {
  repo.write(file, content);
  repo.git({"add", "--", file});
  repo.git({"commit", "-q", "--date=2020-02-03T04:05:06+0100", "-m", message});
}

// main and topic grown from one base: topic changes f.txt's first line and adds t.txt, main
// changes f.txt's last line, or its first line too when `conflicting`.
void diverged(const TempRepo& repo, bool conflicting) {
  commit_at(repo, "f.txt", "one\ntwo\nthree\nfour\nfive\nsix\nseven\n", "base");
  repo.git({"checkout", "-q", "-b", "topic"});
  commit_at(repo, "f.txt", "ONE\ntwo\nthree\nfour\nfive\nsix\nseven\n", "topic: first line");
  commit_at(repo, "t.txt", "topic's file\n", "topic: a file");
  repo.git({"checkout", "-q", "main"});
  commit_at(repo, "f.txt",
            std::string(conflicting ? "uno" : "one") + "\ntwo\nthree\nfour\nfive\nsix\nSEVEN\n",
            "main: last line");
}

void ahead(const TempRepo& repo) {
  commit_at(repo, "f.txt", "base\n", "base");
  repo.git({"checkout", "-q", "-b", "topic"});
  commit_at(repo, "f.txt", "topic\n", "topic");
  repo.git({"checkout", "-q", "main"});
}

// One step, done by dispatch on one twin and by git on the other; `write` edits a file on both.
struct Step {
  std::string operation;
  std::vector<std::vector<std::string>> git;
  std::pair<std::string, std::string> write = {};
};

struct Scenario {
  std::string name;
  std::function<void(const TempRepo&)> prepare;
  std::vector<Step> steps;
};

TEST(MergeAndPick, EveryScenarioEndsAsGitEndsIt) {
  const std::vector<Scenario> scenarios = {
      {"fast-forward", ahead, {{R"({"Merge":{"branch":"topic"}})", {{"merge", "topic"}}}}},
      {"no fast-forward by merge.ff",
       [](const TempRepo& r) {
         ahead(r);
         r.git({"config", "merge.ff", "false"});
       },
       {{R"({"Merge":{"branch":"topic"}})", {{"merge", "topic"}}}}},
      {"clean merge",
       [](const TempRepo& r) { diverged(r, false); },
       {{R"({"Merge":{"branch":"topic"}})", {{"merge", "topic"}}}}},
      {"merge into another branch",
       [](const TempRepo& r) {
         diverged(r, false);
         r.git({"checkout", "-q", "-b", "dev"});
       },
       {{R"({"Merge":{"branch":"topic"}})", {{"merge", "topic"}}}}},
      {"conflict stops the merge",
       [](const TempRepo& r) { diverged(r, true); },
       {{R"({"Merge":{"branch":"topic"}})", {{"merge", "topic"}}}}},
      {"conflict settled by theirs",
       [](const TempRepo& r) { diverged(r, true); },
       {{R"({"Merge":{"branch":"topic"}})", {{"merge", "topic"}}},
        {R"({"TakeSide":{"path":"f.txt","side":"theirs"}})", {{"checkout", "--theirs", "f.txt"}}},
        {R"({"MarkResolved":{"path":"f.txt"}})", {{"add", "f.txt"}}},
        {R"("Continue")", {{"merge", "--continue"}}}}},
      {"conflict settled by ours",
       [](const TempRepo& r) { diverged(r, true); },
       {{R"({"Merge":{"branch":"topic"}})", {{"merge", "topic"}}},
        {R"({"TakeSide":{"path":"f.txt","side":"ours"}})", {{"checkout", "--ours", "f.txt"}}},
        {R"({"MarkResolved":{"path":"f.txt"}})", {{"add", "f.txt"}}},
        {R"("Continue")", {{"merge", "--continue"}}}}},
      {"conflict settled by hand",
       [](const TempRepo& r) { diverged(r, true); },
       {{R"({"Merge":{"branch":"topic"}})", {{"merge", "topic"}}},
        {"", {}, {"f.txt", "ONE and uno\ntwo\nthree\nfour\nfive\nsix\nSEVEN\n"}},
        {R"({"MarkResolved":{"path":"f.txt"}})", {{"add", "f.txt"}}},
        {R"("Continue")", {{"merge", "--continue"}}}}},
      {"merge aborted",
       [](const TempRepo& r) { diverged(r, true); },
       {{R"({"Merge":{"branch":"topic"}})", {{"merge", "topic"}}},
        {R"("Abort")", {{"merge", "--abort"}}}}},
      {"cherry-pick of two commits",
       [](const TempRepo& r) { diverged(r, false); },
       {{R"({"CherryPick":{"commits":["topic~1","topic"]}})",
         {{"cherry-pick", "topic~1", "topic"}}}}},
      {"cherry-pick range stopped, settled, continued",
       [](const TempRepo& r) { diverged(r, true); },
       {{R"({"CherryPick":{"commits":["topic~1","topic"]}})",
         {{"cherry-pick", "topic~1", "topic"}}},
        {R"({"TakeSide":{"path":"f.txt","side":"theirs"}})", {{"checkout", "--theirs", "f.txt"}}},
        {R"({"MarkResolved":{"path":"f.txt"}})", {{"add", "f.txt"}}},
        {R"("Continue")", {{"cherry-pick", "--continue"}}}}},
      {"cherry-pick range stopped and skipped",
       [](const TempRepo& r) { diverged(r, true); },
       {{R"({"CherryPick":{"commits":["topic~1","topic"]}})",
         {{"cherry-pick", "topic~1", "topic"}}},
        {R"("Skip")", {{"cherry-pick", "--skip"}}}}},
      {"cherry-pick range aborted",
       [](const TempRepo& r) { diverged(r, true); },
       {{R"({"CherryPick":{"commits":["topic","topic~1"]}})",
         {{"cherry-pick", "topic", "topic~1"}}},
        {R"("Abort")", {{"cherry-pick", "--abort"}}}}},
      {"revert",
       [](const TempRepo& r) { diverged(r, false); },
       {{R"({"Revert":{"commits":["HEAD"]}})", {{"revert", "--no-edit", "HEAD"}}}}},
  };
  for (const auto& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    TempDir place;
    TempRepo ours;
    scenario.prepare(ours);
    const fs::path twin = place.path() / "twin";
    fs::copy(ours.path(), twin, fs::copy_options::recursive);
    for (const auto& step : scenario.steps) {
      if (!step.write.first.empty()) {
        ours.write(step.write.first, step.write.second);
        TempRepo(twin).write(step.write.first, step.write.second);
        continue;
      }
      auto done = dispatch(ours.path(), step.operation);
      EXPECT_EQ(done.exit_status, 0) << step.operation << "\n" << done.out;
      for (const auto& args : step.git) git_at(twin, args);
    }
    EXPECT_EQ(everything(ours.path()), everything(twin));
  }
}

// What one side starts, the other finishes: a range stopped here goes on with
// `git cherry-pick --continue`, and one git stopped goes on with Continue.
TEST(MergeAndPick, GitAndTheWindowFinishEachOthersRanges) {
  for (const bool started_here : {true, false}) {
    SCOPED_TRACE(started_here ? "started here" : "started by git");
    TempDir place;
    TempRepo ours;
    diverged(ours, true);
    const fs::path twin = place.path() / "twin";
    fs::copy(ours.path(), twin, fs::copy_options::recursive);
    git_at(twin, {"cherry-pick", "topic~1", "topic"});
    git_at(twin, {"checkout", "--theirs", "f.txt"});
    git_at(twin, {"add", "f.txt"});
    git_at(twin, {"cherry-pick", "--continue"});

    if (started_here) {
      dispatch(ours.path(), R"({"CherryPick":{"commits":["topic~1","topic"]}})");
    } else {
      git_at(ours.path(), {"cherry-pick", "topic~1", "topic"});
    }
    git_at(ours.path(), {"checkout", "--theirs", "f.txt"});
    git_at(ours.path(), {"add", "f.txt"});
    if (started_here) {
      auto continued = git_at(ours.path(), {"cherry-pick", "--continue"});
      EXPECT_EQ(continued.exit_status, 0) << continued.err;
    } else {
      auto continued = dispatch(ours.path(), R"("Continue")");
      EXPECT_EQ(continued.exit_status, 0) << continued.out;
    }
    EXPECT_EQ(everything(ours.path()), everything(twin));
  }
}

}  // namespace
}  // namespace git_client
