// Merges, cherry-picks, reverts and rebases through `dispatch`, each scenario run a second time
// with the git CLI on a twin repository: both must leave the same history (trees, parents,
// authors and messages), the same work tree and index, and the same stopped state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "testing/process.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::TempDir;
using testing::TempRepo;

// Sends one JSON-encoded operation to the CLI's dispatch command for the repository. LANG is
// pinned to C.UTF-8, and LC_ALL and LC_MESSAGES, which take precedence over LANG, are listed with
// no value alongside it.
ProcessResult dispatch(const fs::path& repo, const std::string& operation) {
  testing::ProcessOptions options;
  options.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}};
  return testing::run_process({GC_CLI_PATH, "dispatch", repo.string(), operation}, options);
}

// git run as a user at a terminal would, with no editor to wait for unless `editor` is given.
ProcessResult git_at(const fs::path& repo, std::vector<std::string> args,
                     const std::string& editor = ":") {
  // -C lets git work on the repository without changing the test's own working directory.
  args.insert(args.begin(), {"git", "-C", repo.string()});
  testing::ProcessOptions options;
  // The default editor ":" is the shell's no-op command, so any message git opens for editing is
  // accepted as prepared.
  options.env = {{"GIT_EDITOR", editor}, {"LANG", "C.UTF-8"}};
  return testing::run_process(args, options);
}

// Only stdout is kept and the exit status is dropped, so a failing git call shows up only as a
// difference in the compared text.
std::string out(const fs::path& repo, std::vector<std::string> args) {
  return git_at(repo, std::move(args)).out;
}

std::string file_text(const fs::path& file) {
  // Binary mode keeps the bytes exact; a file that does not exist reads as an empty string, which
  // the rebase state reads below rely on.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The history HEAD reaches, by content: each commit's tree, its parents' trees, its author and
// message, and the author date where it was carried over from an older commit (made in 2020).
std::string history(const fs::path& repo) {
  // Rebuilds the %P output with each parent id replaced by its tree, one line per commit ended by
  // |. A root commit therefore contributes a bare |, and parent links compare by content.
  std::string parent_trees;
  std::string word;
  for (char c : out(repo, {"log", "--topo-order", "--format=%P", "HEAD"})) {
    if (c != ' ' && c != '\n') {
      word += c;
      continue;
    }
    // A word is flushed on a space or a newline; git ends each line with a newline, so the last
    // parent on a line is never lost.
    if (!word.empty()) parent_trees += out(repo, {"rev-parse", word + "^{tree}"});
    if (c == '\n') parent_trees += "|\n";
    word.clear();
  }
  // %x00 ends each record, so a multi-line message from %B cannot run into the next commit's
  // fields.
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
  // Compares whether each file marking a stopped merge, cherry-pick, revert or sequence exists,
  // plus MERGE_MSG's text, since both sides must offer the same message for the commit still to be
  // made.
  for (const char* file : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "CHERRY_PICK_HEAD",
                           "REVERT_HEAD", "sequencer/todo"}) {
    const fs::path at = repo / ".git" / file;
    text += std::string(file) + (fs::exists(at) ? ":present\n" : ":absent\n");
    if (std::string(file) == "MERGE_MSG" && fs::exists(at)) text += file_text(at);
  }
  // A stopped rebase: what it stopped at and what is left, by command and commit (git writes the
  // subjects as the user typed them).
  const fs::path rebase = repo / ".git" / "rebase-merge";
  // rebase-merge exists only while a rebase is stopped; when it is absent, each read below is
  // empty and adds nothing but its label.
  text += fs::exists(rebase) ? "rebasing\n" : "not rebasing\n";
  for (const char* file : {"git-rebase-todo", "done"}) {
    // Each to-do or done line is cut to its command and commit, and the commit is resolved to a
    // full id. These ids are those of the prepared commits, which the twin shares because it is a
    // copy, so they compare equal across twins.
    std::istringstream lines(file_text(rebase / file));
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line.starts_with('#')) continue;
      std::istringstream words(line);
      std::string command, commit;
      words >> command >> commit;
      text += std::string(file) + ": " + command + " " + out(repo, {"rev-parse", commit});
    }
  }
  // Rebase state files are compared as raw text; ../REBASE_HEAD reaches the file git keeps one
  // directory up, in .git itself.
  for (const char* file : {"head-name", "onto", "orig-head", "stopped-sha", "author-script",
                           "message", "../REBASE_HEAD"}) {
    text += std::string(file) + ":" + file_text(rebase / file) + "|";
  }
  text += fs::exists(rebase / "amend") ? "amend\n" : "";
  // Every regular file of the work tree outside .git is compared with its content, so conflict
  // markers and untracked files count too.
  for (const auto& entry : fs::recursive_directory_iterator(repo)) {
    const auto relative = fs::relative(entry.path(), repo).string();
    if (relative.starts_with(".git") || !entry.is_regular_file()) continue;
    text += relative + ":" + file_text(entry.path()) + "|";
  }
  return text;
}

// Stages and commits the file with a fixed author date, so author dates match in both twins
// whenever the test runs.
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

// main stays one commit behind topic, so merging topic into main is a fast-forward, and so is
// rebasing main onto topic.
void ahead(const TempRepo& repo) {
  commit_at(repo, "f.txt", "base\n", "base");
  repo.git({"checkout", "-q", "-b", "topic"});
  commit_at(repo, "f.txt", "topic\n", "topic");
  repo.git({"checkout", "-q", "main"});
}

// topic's first line conflicts with main's, its last line too, and between them it adds a file.
void conflicting_twice(const TempRepo& repo) {
  // Rebasing topic onto main stops twice: at topic: first line (ONE against uno) and at topic:
  // last line (Seven against SEVEN), with topic: a file applying cleanly in between.
  commit_at(repo, "f.txt", "one\ntwo\nthree\nfour\nfive\nsix\nseven\n", "base");
  repo.git({"checkout", "-q", "-b", "topic"});
  commit_at(repo, "f.txt", "ONE\ntwo\nthree\nfour\nfive\nsix\nseven\n", "topic: first line");
  commit_at(repo, "t.txt", "topic's file\n", "topic: a file");
  commit_at(repo, "f.txt", "ONE\ntwo\nthree\nfour\nfive\nsix\nSeven\n", "topic: last line");
  repo.git({"checkout", "-q", "main"});
  commit_at(repo, "f.txt", "uno\ntwo\nthree\nfour\nfive\nsix\nSEVEN\n", "main: both ends");
  repo.git({"checkout", "-q", "topic"});
}

// Six commits on topic for the to-do list to rearrange, the third a fixup of the first; main
// has one of its own. topic is checked out.
void six_on_topic(const TempRepo& repo) {
  // From oldest to newest, topic holds one, two, fixup! one, three, four, six, so topic~5 is one,
  // topic~4 two, topic~3 the fixup, topic~2 three, topic~1 four and topic six. Each commit touches
  // its own file except the fixup, which changes a.txt again.
  commit_at(repo, "f.txt", "base\n", "base");
  repo.git({"checkout", "-q", "-b", "topic"});
  commit_at(repo, "a.txt", "a\n", "one");
  commit_at(repo, "b.txt", "b\n", "two");
  commit_at(repo, "a.txt", "a fixed\n", "fixup! one");
  commit_at(repo, "c.txt", "c\n", "three");
  commit_at(repo, "d.txt", "d\n", "four");
  commit_at(repo, "e.txt", "e\n", "six");
  repo.git({"checkout", "-q", "main"});
  commit_at(repo, "m.txt", "main\n", "main work");
  repo.git({"checkout", "-q", "topic"});
}

// One step, done by dispatch on one twin and by git on the other; `write` edits a file on both.
// `editor` is the GIT_EDITOR git's commands get.
struct Step {
  // operation is the JSON given to dispatch, and git holds argument lists run one after another on
  // the twin. A non-empty write.first turns the step into a plain file edit on both sides, and the
  // other fields are then unused.
  std::string operation;
  std::vector<std::vector<std::string>> git;
  std::pair<std::string, std::string> write = {};
  std::string editor = ":";
};

struct Scenario {
  std::string name;
  // Builds the starting repository once, before any step runs.
  std::function<void(const TempRepo&)> prepare;
  std::vector<Step> steps;
};

void run_twins(const std::vector<Scenario>& scenarios) {
  for (const auto& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    TempDir place;
    TempRepo ours;
    scenario.prepare(ours);
    const fs::path twin = place.path() / "twin";
    // The twin is copied after prepare, so both sides start with identical objects, refs and
    // commit ids.
    fs::copy(ours.path(), twin, fs::copy_options::recursive);
    for (const auto& step : scenario.steps) {
      if (!step.write.first.empty()) {
        ours.write(step.write.first, step.write.second);
        // The same edit goes to the twin through a TempRepo opened on its path.
        TempRepo(twin).write(step.write.first, step.write.second);
        continue;
      }
      auto done = dispatch(ours.path(), step.operation);
      // dispatch must exit 0 even when the operation stops at a conflict. git's results are not
      // checked, since git exits non-zero when it stops; any divergence shows in the final
      // comparison.
      EXPECT_EQ(done.exit_status, 0) << step.operation << "\n" << done.out;
      for (const auto& args : step.git) git_at(twin, args, step.editor);
    }
    // The comparison happens once, after the last step, so intermediate states are checked only
    // through where they lead.
    EXPECT_EQ(everything(ours.path()), everything(twin));
  }
}

TEST(MergeAndPick, EveryScenarioEndsAsGitEndsIt) {
  const std::vector<Scenario> scenarios = {
      {"fast-forward", ahead, {{R"({"Merge":{"branch":"topic"}})", {{"merge", "topic"}}}}},
      {"no fast-forward by merge.ff",
       [](const TempRepo& r) {
         ahead(r);
         // With merge.ff false, git makes a merge commit even though topic is ahead, and dispatch
         // must read the same setting.
         r.git({"config", "merge.ff", "false"});
       },
       {{R"({"Merge":{"branch":"topic"}})", {{"merge", "topic"}}}}},
      {"a merge commit asked for where a fast-forward would do",
       ahead,
       {{R"({"Merge":{"branch":"topic","no_ff":true}})", {{"merge", "--no-ff", "topic"}}}}},
      {"a commit merged by its id",
       [](const TempRepo& r) { diverged(r, false); },
       {{R"({"Merge":{"branch":"topic~1"}})", {{"merge", "topic~1"}}}}},
      {"clean merge",
       [](const TempRepo& r) { diverged(r, false); },
       {{R"({"Merge":{"branch":"topic"}})", {{"merge", "topic"}}}}},
      {"merge into another branch",
       [](const TempRepo& r) {
         diverged(r, false);
         // dev starts at main, so the merge lands on another branch, and HEAD's branch name is
         // part of what is compared.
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
      {"conflicts in diff3 style: merge",
       [](const TempRepo& r) {
         // The setting only matters once the merge writes conflict markers, so setting it before
         // the history is built is enough.
         r.git({"config", "merge.conflictStyle", "diff3"});
         diverged(r, true);
       },
       {{R"({"Merge":{"branch":"topic"}})", {{"merge", "topic"}}}}},
      {"conflicts in diff3 style: cherry-pick",
       [](const TempRepo& r) {
         r.git({"config", "merge.conflictStyle", "diff3"});
         diverged(r, true);
       },
       {{R"({"CherryPick":{"commits":["topic~1"]}})", {{"cherry-pick", "topic~1"}}}}},
      {"conflicts in zdiff3 style: revert",
       [](const TempRepo& r) {
         r.git({"config", "merge.conflictStyle", "zdiff3"});
         commit_at(r, "f.txt", "one\ntwo\n", "base");
         commit_at(r, "f.txt", "ONE\ntwo\n", "first line");
         commit_at(r, "f.txt", "uno\ntwo\n", "first line again");
       },
       {{R"({"Revert":{"commits":["HEAD~1"]}})", {{"revert", "--no-edit", "HEAD~1"}}}}},
      {"revert",
       [](const TempRepo& r) { diverged(r, false); },
       {{R"({"Revert":{"commits":["HEAD"]}})", {{"revert", "--no-edit", "HEAD"}}}}},
  };
  run_twins(scenarios);
}

TEST(Rebase, EveryScenarioEndsAsGitEndsIt) {
  // git's to-do editor writes the list the dispatched rebase is given.
  const auto todo_editor = [](const std::string& lines) {
    return std::vector<std::string>{"-c", "sequence.editor=printf '" + lines + "' >", "rebase",
                                    "-i", "main"};
  };
  // With six_on_topic this picks one, folds the fixup into it, rewords two, picks four, squashes
  // three into it and drops six.
  const std::string rearranged = R"({"Rebase":{"onto":"main","todo":[
      {"action":"pick","commit":"topic~5"},
      {"action":"fixup","commit":"topic~3"},
      {"action":"reword","commit":"topic~4","message":"two, reworded"},
      {"action":"pick","commit":"topic~1"},
      {"action":"squash","commit":"topic~2"},
      {"action":"drop","commit":"topic"}]}})";
  // Picks one, stops after applying two so it can be amended, then picks three once continued.
  const std::string edit_stop = R"({"Rebase":{"onto":"main","todo":[
      {"action":"pick","commit":"topic~5"},
      {"action":"edit","commit":"topic~4"},
      {"action":"pick","commit":"topic~2"}]}})";
  // In the reword scenario, the fourth Step field is the GIT_EDITOR for git's side: a sed that
  // rewrites a message line reading exactly two.
  const std::vector<Scenario> scenarios = {
      {"clean rebase",
       [](const TempRepo& r) {
         diverged(r, false);
         // diverged leaves main checked out, so topic is checked out to be the branch rebased.
         r.git({"checkout", "-q", "topic"});
       },
       {{R"({"Rebase":{"onto":"main"}})", {{"rebase", "main"}}}}},
      {"a conflict stops it",
       conflicting_twice,
       {{R"({"Rebase":{"onto":"main"}})", {{"rebase", "main"}}}}},
      {"a conflict skipped, the next settled by theirs and continued",
       conflicting_twice,
       {{R"({"Rebase":{"onto":"main"}})", {{"rebase", "main"}}},
        {R"("Skip")", {{"rebase", "--skip"}}},
        {R"({"TakeSide":{"path":"f.txt","side":"theirs"}})", {{"checkout", "--theirs", "f.txt"}}},
        {R"({"MarkResolved":{"path":"f.txt"}})", {{"add", "f.txt"}}},
        {R"("Continue")", {{"rebase", "--continue"}}}}},
      {"a conflict settled by hand, then another by ours",
       conflicting_twice,
       {{R"({"Rebase":{"onto":"main"}})", {{"rebase", "main"}}},
        {"", {}, {"f.txt", "ONE uno\ntwo\nthree\nfour\nfive\nsix\nSEVEN\n"}},
        {R"({"MarkResolved":{"path":"f.txt"}})", {{"add", "f.txt"}}},
        {R"("Continue")", {{"rebase", "--continue"}}},
        {R"({"TakeSide":{"path":"f.txt","side":"ours"}})", {{"checkout", "--ours", "f.txt"}}},
        {R"({"MarkResolved":{"path":"f.txt"}})", {{"add", "f.txt"}}},
        {R"("Continue")", {{"rebase", "--continue"}}}}},
      {"a conflict in diff3 style stops it",
       [](const TempRepo& r) {
         r.git({"config", "merge.conflictStyle", "diff3"});
         conflicting_twice(r);
       },
       {{R"({"Rebase":{"onto":"main"}})", {{"rebase", "main"}}}}},
      {"rebase aborted",
       conflicting_twice,
       {{R"({"Rebase":{"onto":"main"}})", {{"rebase", "main"}}},
        {R"("Abort")", {{"rebase", "--abort"}}}}},
      {"up to date and fast-forward",
       [](const TempRepo& r) { ahead(r); },
       {{R"({"Rebase":{"onto":"topic"}})", {{"rebase", "topic"}}},
        {R"({"Rebase":{"onto":"topic"}})", {{"rebase", "topic"}}}}},
      {"interactive: fixup, reword, reorder, squash and drop",
       six_on_topic,
       {{rearranged,
         {todo_editor("pick topic~5\\nfixup topic~3\\nreword topic~4\\npick topic~1\\n"
                      "squash topic~2\\ndrop topic\\n")},
         {},
         "sed -i -e 's/^two$/two, reworded/'"}}},
      {"interactive: autosquash",
       six_on_topic,
       {{R"({"Rebase":{"onto":"main","autosquash":true}})",
         {{"-c", "sequence.editor=:", "rebase", "-i", "--autosquash", "main"}}}}},
      {"interactive: stopped to edit, amended and continued",
       six_on_topic,
       {{edit_stop, {todo_editor("pick topic~5\\nedit topic~4\\npick topic~2\\n")}},
        {"", {}, {"b.txt", "b, edited\n"}},
        {R"({"StageFile":{"path":"b.txt"}})", {{"add", "b.txt"}}},
        {R"("Continue")", {{"rebase", "--continue"}}}}},
      {"interactive: stopped to edit, amended with a new message and continued",
       six_on_topic,
       {{edit_stop, {todo_editor("pick topic~5\\nedit topic~4\\npick topic~2\\n")}},
        {"", {}, {"b.txt", "b, edited\n"}},
        {R"({"StageFile":{"path":"b.txt"}})", {{"add", "b.txt"}}},
        {R"({"Commit":{"message":"two, amended","amend":true}})",
         {{"commit", "--amend", "-m", "two, amended"}}},
        {R"("Continue")", {{"rebase", "--continue"}}}}},
  };
  run_twins(scenarios);
}

// A merge that goes through runs git merge's hooks, in git's order and with its arguments;
// a failing pre-merge-commit leaves the merge waiting for its commit, as git leaves it.
TEST(MergeAndPick, AMergeRunsTheHooksGitMergeRuns) {
  // Each hook appends its name and arguments to .git/hook-log, one line per call, and shows any
  // argument ending in MSG as FILE, so message file paths do not decide the comparison.
  const std::string logger =
      "#!/bin/sh\nprintf '%s' \"$(basename \"$0\")\" >> .git/hook-log\n"
      "for a in \"$@\"; do case $a in *MSG) printf ' FILE' ;; *) printf ' %s' \"$a\" ;; esac "
      ">> .git/hook-log; done\necho >> .git/hook-log\n";
  // Runs once with every hook passing and once with pre-merge-commit failing.
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "pre-merge-commit fails" : "every hook passes");
    TempDir place;
    TempRepo ours;
    diverged(ours, false);
    for (const char* hook : {"pre-commit", "pre-merge-commit", "prepare-commit-msg", "commit-msg",
                             "post-commit", "post-merge"}) {
      const bool fails = refused && std::string(hook) == "pre-merge-commit";
      const fs::path file = ours.path() / ".git" / "hooks" / hook;
      // The failing hook logs first and then exits 1, so the log shows it was reached.
      std::ofstream(file) << logger << (fails ? "exit 1\n" : "");
      // git runs only hook files that are executable, so the owner gets execute along with read
      // and write.
      fs::permissions(file, fs::perms::owner_all);
    }
    const fs::path twin = place.path() / "twin";
    // The copy is taken after the hooks are in place, so the twin's git merge runs the same
    // scripts.
    fs::copy(ours.path(), twin, fs::copy_options::recursive);
    auto merged = dispatch(ours.path(), R"({"Merge":{"branch":"topic"}})");
    // A refused pre-merge-commit makes dispatch exit 1; git's exit is not checked, only the log
    // and the state both sides leave.
    EXPECT_EQ(merged.exit_status, refused ? 1 : 0) << merged.out;
    git_at(twin, {"merge", "topic"});
    EXPECT_EQ(file_text(ours.path() / ".git" / "hook-log"), file_text(twin / ".git" / "hook-log"));
    EXPECT_EQ(everything(ours.path()), everything(twin));
  }
}

// pre-rebase is asked first, with the upstream as git gives it: when it refuses, nothing moves.
TEST(Rebase, APreRebaseHookThatRefusesStopsItBeforeAnythingMoves) {
  TempDir place;
  TempRepo ours;
  conflicting_twice(ours);
  const fs::path hook = ours.path() / ".git" / "hooks" / "pre-rebase";
  // The hook records its arguments, prints a reason and refuses; the reason must appear in
  // dispatch's output after the sentence naming the hook.
  std::ofstream(hook) << "#!/bin/sh\necho \"$@\" > .git/hook-log\necho not today\nexit 1\n";
  fs::permissions(hook, fs::perms::owner_all);
  const fs::path twin = place.path() / "twin";
  fs::copy(ours.path(), twin, fs::copy_options::recursive);
  auto refused = dispatch(ours.path(), R"({"Rebase":{"onto":"main"}})");
  EXPECT_NE(refused.out.find("The pre-rebase hook refused the rebase: not today"),
            std::string::npos)
      << refused.out;
  // git must refuse too, and the logged arguments show both sides passed the same upstream.
  EXPECT_NE(git_at(twin, {"rebase", "main"}).exit_status, 0);
  EXPECT_EQ(file_text(ours.path() / ".git" / "hook-log"), file_text(twin / ".git" / "hook-log"));
  EXPECT_EQ(everything(ours.path()), everything(twin));
}

// post-rewrite hears the same old and new commits as after `git rebase`, compared by content.
TEST(Rebase, PostRewriteHearsWhichCommitsBecameWhich) {
  TempDir place;
  TempRepo ours;
  six_on_topic(ours);
  const fs::path hook = ours.path() / ".git" / "hooks" / "post-rewrite";
  // Each line as "old-subject -> new-subject, new-parent's subject".
  std::ofstream(hook) << "#!/bin/sh\necho \"$1\" >> .git/hook-log\n"
                         "while read old new rest; do git log -1 --format='%s ->' $old; "
                         "git log -1 --format=' %s, %P' $new | while read s p; do "
                         "echo \"$s $(git log -1 --format=%s $p)\"; done; done >> .git/hook-log\n";
  fs::permissions(hook, fs::perms::owner_all);
  const fs::path twin = place.path() / "twin";
  fs::copy(ours.path(), twin, fs::copy_options::recursive);
  EXPECT_EQ(dispatch(ours.path(), R"({"Rebase":{"onto":"main"}})").exit_status, 0);
  EXPECT_EQ(git_at(twin, {"rebase", "main"}).exit_status, 0);
  // A non-empty log proves the hook ran at all; two empty logs would otherwise compare equal.
  EXPECT_NE(file_text(ours.path() / ".git" / "hook-log"), "");
  EXPECT_EQ(file_text(ours.path() / ".git" / "hook-log"), file_text(twin / ".git" / "hook-log"));
}

// Each conflict of a file settled on its own: taking the same side for both conflicts of a file
// leaves what `git merge-file` leaves for that side (--union for both), whatever the conflict
// style; the reversed union is checked by hand.
TEST(Conflicts, EachHunkTakesOneSideOrBothAsGitMergeFileDoes) {
  const std::string base = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n";
  struct Case {
    std::string side;
    std::string merge_file_flag;
  };
  // merge_file_flag names the git merge-file mode that gives the same result; theirs-then-ours has
  // none and is checked against the text written by hand.
  const std::vector<Case> cases = {{"ours", "--ours"},
                                   {"theirs", "--theirs"},
                                   {"ours-then-theirs", "--union"},
                                   {"theirs-then-ours", ""}};
  for (const char* style : {"merge", "diff3", "zdiff3"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(style) + " " + c.side);
      TempRepo repo;
      repo.git({"config", "merge.conflictStyle", style});
      commit_at(repo, "f.txt", base, "base");
      repo.git({"checkout", "-q", "-b", "topic"});
      commit_at(repo, "f.txt", "1\nTWO\n3\n4\n5\n6\n7\n8\n9\n10\nELEVEN\n12\n", "topic");
      repo.git({"checkout", "-q", "main"});
      commit_at(repo, "f.txt", "1\ntwo\n3\n4\n5\n6\n7\n8\n9\n10\neleven\n12\n", "main");
      // The conflict comes from git's own merge; dispatch only settles it.
      git_at(repo.path(), {"merge", "topic"});
      for (int block = 0; block < 2; ++block) {
        // Once the first is settled, the second is the file's first conflict.
        auto taken =
            dispatch(repo.path(), R"({"TakeConflictHunk":{"path":"f.txt","hunk":0,"side":")" +
                                      c.side + R"("}})");
        EXPECT_EQ(taken.exit_status, 0) << taken.out;
      }
      // Both sides of each conflict with theirs first: TWO before two and ELEVEN before eleven.
      std::string expected = "1\nTWO\ntwo\n3\n4\n5\n6\n7\n8\n9\n10\nELEVEN\neleven\n12\n";
      if (!c.merge_file_flag.empty()) {
        // Stages 1, 2 and 3 of f.txt are the base, ours and theirs versions, written out as files
        // for merge-file.
        for (const char* stage : {"1", "2", "3"}) {
          TempRepo(repo.path())
              .write(std::string("stage") + stage,
                     out(repo.path(), {"show", std::string(":") + stage + ":f.txt"}));
        }
        // merge-file takes current, base, other, so stage2 (ours) comes first and stage1 (base)
        // sits in the middle; -p prints the result instead of writing it.
        expected =
            out(repo.path(), {"merge-file", "-p", c.merge_file_flag, "stage2", "stage1", "stage3"});
        // The stage files sit in the work tree, so they are removed before f.txt and later state
        // are read.
        for (const char* stage : {"stage1", "stage2", "stage3"}) fs::remove(repo.path() / stage);
      }
      EXPECT_EQ(repo.read("f.txt"), expected);
      // Once both conflicts are settled, a third take must fail.
      EXPECT_NE(
          dispatch(repo.path(), R"({"TakeConflictHunk":{"path":"f.txt","hunk":0,"side":"ours"}})")
              .exit_status,
          0)
          << "no conflict is left to take";
    }
  }
}

// What one side starts, the other finishes: a rebase stopped here goes on with
// `git rebase --continue` to its next stop, which Continue here settles, and the other way round.
TEST(Rebase, GitAndTheWindowFinishEachOthersRebases) {
  // Runs once with dispatch starting the rebase and once with git starting it; in both runs the
  // twin does the whole rebase with git.
  for (const bool started_here : {true, false}) {
    SCOPED_TRACE(started_here ? "started here" : "started by git");
    TempDir place;
    TempRepo ours;
    conflicting_twice(ours);
    const fs::path twin = place.path() / "twin";
    fs::copy(ours.path(), twin, fs::copy_options::recursive);
    // The first conflict is settled by hand with both ends, so that the last commit conflicts.
    const std::string both_ends = "ONE\ntwo\nthree\nfour\nfive\nsix\nSEVEN\n";
    // The twin stops at the first conflict, settles it with both_ends and continues to the stop at
    // the last commit. There it takes ours and continues to the end; during a rebase, ours is the
    // side being rebased onto, so SEVEN is kept.
    git_at(twin, {"rebase", "main"});
    TempRepo(twin).write("f.txt", both_ends);
    for (const auto& args : std::vector<std::vector<std::string>>{{"add", "f.txt"},
                                                                  {"rebase", "--continue"},
                                                                  {"checkout", "--ours", "f.txt"},
                                                                  {"add", "f.txt"},
                                                                  {"rebase", "--continue"}}) {
      git_at(twin, args);
    }
    const auto by_us = [&](const std::string& operation) {
      auto done = dispatch(ours.path(), operation);
      EXPECT_EQ(done.exit_status, 0) << operation << "\n" << done.out;
    };
    // Used only for the last continue, where git must bring a rebase that dispatch continued to
    // its end.
    const auto by_git = [&](std::vector<std::string> args) {
      auto done = git_at(ours.path(), std::move(args));
      EXPECT_EQ(done.exit_status, 0) << done.err;
    };
    // Start, continue and finish alternate between dispatch and git, so each side resumes a stop
    // the other made.
    if (started_here) {
      by_us(R"({"Rebase":{"onto":"main"}})");
    } else {
      // git's own start is unchecked because it exits non-zero when it stops at the conflict.
      git_at(ours.path(), {"rebase", "main"});
    }
    ours.write("f.txt", both_ends);
    git_at(ours.path(), {"add", "f.txt"});
    if (started_here) {
      git_at(ours.path(), {"rebase", "--continue"});  // stops again on the last line
    } else {
      by_us(R"("Continue")");
    }
    git_at(ours.path(), {"checkout", "--ours", "f.txt"});
    git_at(ours.path(), {"add", "f.txt"});
    if (started_here) {
      by_us(R"("Continue")");
    } else {
      by_git({"rebase", "--continue"});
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
      // The result is not checked, since the pick is expected to stop at the conflict.
      dispatch(ours.path(), R"({"CherryPick":{"commits":["topic~1","topic"]}})");
    } else {
      git_at(ours.path(), {"cherry-pick", "topic~1", "topic"});
    }
    git_at(ours.path(), {"checkout", "--theirs", "f.txt"});
    git_at(ours.path(), {"add", "f.txt"});
    // Whichever side did not start the range continues it, and that continue must succeed.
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
