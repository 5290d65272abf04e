// Undo and redo through `dispatch`, each step in a process of its own: what one process did,
// the next undoes, as after a restart. git reads the repository after each step.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "testing/process.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::ProcessResult;
using testing::TempRepo;

ProcessResult cli(std::vector<std::string> args) {
  args.insert(args.begin(), GC_CLI_PATH);
  testing::ProcessOptions options;
  options.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}};
  return testing::run_process(args, options);
}

ProcessResult dispatch(const TempRepo& repo, const std::string& operation) {
  return cli({"dispatch", repo.str(), operation});
}

// Everything git shows of a repository that an action could change: status, both diffs,
// branches, tags and the stash, branch settings, the merge and rebase state, and untracked
// files' bytes.
std::string git_view(const TempRepo& repo) {
  std::string view = repo.git({"status", "--porcelain=v2", "--branch", "--untracked-files=all"});
  view += repo.git({"diff"});
  view += repo.git({"diff", "--cached"});
  view += repo.git({"for-each-ref", "--format=%(refname) %(objectname)", "refs/heads", "refs/tags",
                    "refs/stash"});
  view += repo.git({"stash", "list", "--format=%H %gs"});
  view += testing::git_result(repo.path(), {"config", "--get-regexp", "^branch\\."}).out;
  view += testing::git_result(repo.path(), {"rev-parse", "-q", "--verify", "MERGE_HEAD"}).out;
  view += std::filesystem::exists(repo.path() / ".git" / "rebase-merge") ? "rebasing\n" : "";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(repo.path())) {
    const auto relative = std::filesystem::relative(entry.path(), repo.path()).string();
    if (relative.starts_with(".git") || !entry.is_regular_file()) continue;
    view += relative + ":" + repo.read(relative) + "|";
  }
  return view;
}

TempRepo started_repo() {
  TempRepo repo;
  repo.write("kept.txt", "kept\n");
  repo.commit_file("a.txt", "one\ntwo\nthree\n", "start");
  repo.git({"branch", "other"});
  repo.git({"checkout", "-q", "other"});
  repo.commit_file("b.txt", "on other\n", "other's file");
  repo.git({"checkout", "-q", "main"});
  repo.git({"config", "branch.other.remote", "origin"});
  repo.git({"config", "branch.other.merge", "refs/heads/other"});
  repo.write("a.txt", "one\nTWO\nthree\n");
  repo.git({"add", "a.txt"});
  repo.write("a.txt", "one\nTWO\nthree\nfour\n");
  repo.write("new.txt", "untracked\n");
  return repo;
}

struct UndoCase {
  std::string name;
  std::function<void(const TempRepo&)> prepare;  // beyond started_repo()
  std::vector<std::string> act;                  // git-client-cli arguments, after the path
  bool dispatched = true;                        // `dispatch PATH JSON`, else `hunk ... --repo`
};

TEST(UndoCli, EveryActionIsUndoneRedoneAndUndoneAgainInLaterProcesses) {
  auto none = [](const TempRepo&) {};
  const std::vector<UndoCase> cases = {
      {"stage file", none, {R"({"StageFile":{"path":"a.txt"}})"}},
      {"unstage file", none, {R"({"UnstageFile":{"path":"a.txt"}})"}},
      {"stage all", none, {R"("StageAll")"}},
      {"unstage all", none, {R"("UnstageAll")"}},
      {"discard file", none, {R"({"DiscardFile":{"path":"a.txt"}})"}},
      {"discard untracked file", none, {R"({"DiscardFile":{"path":"new.txt"}})"}},
      {"discard hunk", none, {"hunk", "discard", "a.txt", "0"}, false},
      {"stage lines", none, {"hunk", "stage", "--lines", "4", "a.txt", "0"}, false},
      {"unstage hunk", none, {"hunk", "unstage", "a.txt", "0"}, false},
      {"commit", none, {R"({"Commit":{"message":"Staged work"}})"}},
      {"amend", none, {R"({"Commit":{"message":"Amended","amend":true}})"}},
      {"switch branch",
       [](const TempRepo& r) {
         r.git({"stash", "-q", "-u"});
       },
       {R"({"CheckoutBranch":{"name":"other"}})"}},
      {"create branch", none, {R"({"CreateBranch":{"name":"topic"}})"}},
      {"delete branch", none, {R"({"DeleteBranch":{"name":"other","force":true}})"}},
      {"create tag",
       none,
       {R"({"CreateTag":{"name":"v1","target":"HEAD","message":"Release one"}})"}},
      {"delete annotated tag",
       [](const TempRepo& r) {
         r.git({"tag", "-a", "-m", "Old release", "v0"});
       },
       {R"({"DeleteTag":{"name":"v0"}})"}},
      {"save stash", none, {R"({"SaveStash":{"message":"wip","untracked":true}})"}},
      {"apply stash",
       [](const TempRepo& r) {
         r.git({"stash", "-q"});
       },
       {R"({"ApplyStash":{"index":0}})"}},
      {"pop stash",
       [](const TempRepo& r) {
         r.git({"stash", "-q", "-u"});
       },
       {R"({"PopStash":{"index":0}})"}},
      {"drop stash",
       [](const TempRepo& r) {
         r.git({"stash", "-q"});
         r.write("a.txt", "second stash\n");
         r.git({"stash", "-q"});
       },
       {R"({"DropStash":{"index":1}})"}},
      {"merge",
       [](const TempRepo& r) {
         r.git({"stash", "-q", "-u"});
       },
       {R"({"Merge":{"branch":"other"}})"}},
      {"cherry-pick",
       [](const TempRepo& r) {
         r.git({"stash", "-q", "-u"});
       },
       {R"({"CherryPick":{"commits":["other"]}})"}},
      {"revert",
       [](const TempRepo& r) {
         r.git({"stash", "-q", "-u"});
       },
       {R"({"Revert":{"commits":["HEAD"]}})"}},
      {"rebase",
       [](const TempRepo& r) {
         r.git({"stash", "-q", "-u"});
         r.commit_file("c.txt", "main's own\n", "main's own");
       },
       {R"({"Rebase":{"onto":"other"}})"}},
      {"rebase stopped on a conflict",
       [](const TempRepo& r) {
         r.git({"stash", "-q", "-u"});
         r.commit_file("b.txt", "main's b\n", "main's b");
       },
       {R"({"Rebase":{"onto":"other"}})"}},
      {"continue a stopped rebase",
       [](const TempRepo& r) {
         r.git({"stash", "-q", "-u"});
         r.commit_file("b.txt", "main's b\n", "main's b");
         testing::git_result(r.path(), {"rebase", "other"});
         r.write("b.txt", "settled\n");
         r.git({"add", "b.txt"});
       },
       {R"("Continue")"}},
      {"mark resolved",
       [](const TempRepo& r) {
         r.git({"reset", "-q", "--hard"});
         r.git({"checkout", "-q", "other"});
         r.commit_file("a.txt", "theirs\n", "theirs");
         r.git({"checkout", "-q", "main"});
         r.commit_file("a.txt", "ours\n", "ours");
         testing::git_result(r.path(), {"merge", "-q", "other"});
         r.write("a.txt", "settled\n");
       },
       {R"({"StageFile":{"path":"a.txt"}})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRepo repo = started_repo();
    c.prepare(repo);
    const std::string before = git_view(repo);

    std::vector<std::string> args = c.act;
    if (c.dispatched) {
      args.insert(args.begin(), {"dispatch", repo.str()});
    } else {
      args.insert(args.begin() + 2, {"--repo", repo.str()});
    }
    auto acted = cli(args);
    ASSERT_EQ(acted.exit_status, 0) << acted.out << acted.err;
    const std::string after = git_view(repo);
    ASSERT_NE(after, before) << "the action changed nothing";

    auto undone = dispatch(repo, R"({"Undo":{}})");
    ASSERT_EQ(undone.exit_status, 0) << undone.out;
    EXPECT_NE(undone.out.find("status: Undid "), std::string::npos) << undone.out;
    EXPECT_EQ(git_view(repo), before);

    auto redone = dispatch(repo, R"({"Redo":{}})");
    ASSERT_EQ(redone.exit_status, 0) << redone.out;
    EXPECT_EQ(git_view(repo), after);

    ASSERT_EQ(dispatch(repo, R"("Undo")").exit_status, 0);
    EXPECT_EQ(git_view(repo), before);
    EXPECT_EQ(repo.git({"fsck", "--no-progress", "--no-dangling"}), "");
  }
}

// Undo never overwrites work done after the action; it says what changed instead.
TEST(UndoCli, RefusesWhenWhatTheActionChangedHasChangedSince) {
  TempRepo repo = started_repo();
  ASSERT_EQ(dispatch(repo, R"({"DiscardFile":{"path":"a.txt"}})").exit_status, 0);
  repo.write("a.txt", "newer work\n");
  auto refused = dispatch(repo, R"("Undo")");
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.out.find("failed: a.txt changed after the discard; undo would overwrite it"),
            std::string::npos)
      << refused.out;
  EXPECT_EQ(repo.read("a.txt"), "newer work\n");

  // Put back as the discard left it, the undo goes through.
  repo.write("a.txt", "one\nTWO\nthree\n");
  ASSERT_EQ(dispatch(repo, R"("Undo")").exit_status, 0);
  EXPECT_EQ(repo.read("a.txt"), "one\nTWO\nthree\nfour\n");

  // A branch moved after its deletion was undone is not moved back by a redo.
  TempRepo branches = started_repo();
  ASSERT_EQ(dispatch(branches, R"({"DeleteBranch":{"name":"other","force":true}})").exit_status, 0);
  ASSERT_EQ(dispatch(branches, R"("Undo")").exit_status, 0);
  branches.git({"branch", "-f", "other", "main"});
  auto redo = dispatch(branches, R"("Redo")");
  EXPECT_NE(redo.out.find("failed: branch other changed after the undo; redo would overwrite it"),
            std::string::npos)
      << redo.out;
  EXPECT_EQ(branches.git({"rev-parse", "other"}), branches.git({"rev-parse", "main"}));
}

TEST(UndoCli, ActionsUndoInOrderAndANewActionEndsRedo) {
  TempRepo repo = started_repo();
  const std::string start = git_view(repo);
  ASSERT_EQ(dispatch(repo, R"("StageAll")").exit_status, 0);
  ASSERT_EQ(dispatch(repo, R"({"Commit":{"message":"first"}})").exit_status, 0);
  const std::string committed = git_view(repo);
  ASSERT_EQ(dispatch(repo, R"({"CreateBranch":{"name":"topic"}})").exit_status, 0);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(dispatch(repo, R"("Undo")").exit_status, 0);
  EXPECT_NE(git_view(repo), committed);
  ASSERT_EQ(dispatch(repo, R"("Redo")").exit_status, 0);
  EXPECT_EQ(git_view(repo), committed);

  // A refused action leaves no record behind.
  ASSERT_EQ(dispatch(repo, R"({"UnstageFile":{"path":"a.txt"}})").exit_status, 1);
  repo.write("later.txt", "later\n");
  ASSERT_EQ(dispatch(repo, R"({"DiscardFile":{"path":"later.txt"}})").exit_status, 0);
  auto redo = dispatch(repo, R"("Redo")");
  EXPECT_NE(redo.out.find("failed: Nothing to redo"), std::string::npos) << redo.out;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(dispatch(repo, R"("Undo")").exit_status, 0) << i;
  std::filesystem::remove(repo.path() / "later.txt");
  EXPECT_EQ(git_view(repo), start);
  EXPECT_NE(dispatch(repo, R"("Undo")").out.find("failed: Nothing to undo"), std::string::npos);
}

// What a discard deleted lives on as objects that git's own clean-up keeps, and comes back with
// its mode; a folder turned into a link meanwhile is not written through.
TEST(UndoCli, SavedContentSurvivesGitGcAndComesBackWithItsMode) {
  TempRepo repo = started_repo();
  repo.write("tool.sh", "#!/bin/sh\necho only here\n");
  std::filesystem::permissions("" + repo.str() + "/tool.sh", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  ASSERT_EQ(dispatch(repo, R"({"DiscardFile":{"path":"tool.sh"}})").exit_status, 0);
  ASSERT_FALSE(std::filesystem::exists(repo.path() / "tool.sh"));
  repo.git({"gc", "-q", "--prune=now"});
  ASSERT_EQ(dispatch(repo, R"("Undo")").exit_status, 0);
  EXPECT_EQ(repo.read("tool.sh"), "#!/bin/sh\necho only here\n");
  const auto perms = std::filesystem::status(repo.path() / "tool.sh").permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
  EXPECT_EQ(repo.git({"log", "--all", "--format=%s"}), "start\nother's file\n");

  repo.write("dir/f.txt", "in a folder\n");
  ASSERT_EQ(dispatch(repo, R"({"DiscardFile":{"path":"dir/f.txt"}})").exit_status, 0);
  testing::TempDir outside;
  std::filesystem::remove_all(repo.path() / "dir");
  std::filesystem::create_directory_symlink(outside.path(), repo.path() / "dir");
  auto refused = dispatch(repo, R"("Undo")");
  EXPECT_EQ(refused.exit_status, 1) << refused.out;
  EXPECT_FALSE(std::filesystem::exists(outside.path() / "f.txt"));
}

// The recent actions are a list to step back through, in the palette's tree and by dispatch.
TEST(UndoCli, StepsBackThroughRecentActionsAndForwardAgain) {
  TempRepo repo = started_repo();
  const std::string start = git_view(repo);
  ASSERT_EQ(dispatch(repo, R"({"StageFile":{"path":"new.txt"}})").exit_status, 0);
  ASSERT_EQ(
      dispatch(repo, R"({"CreateTag":{"name":"v1","target":"HEAD","message":""}})").exit_status, 0);
  ASSERT_EQ(dispatch(repo, R"({"DiscardFile":{"path":"a.txt"}})").exit_status, 0);
  const std::string end = git_view(repo);
  auto tree = cli({"resources", repo.str()});
  for (const char* shown : {"discard of a.txt", "creation of tag v1", "stage of new.txt",
                            "Undo back to here (3 actions)"}) {
    EXPECT_NE(tree.out.find(shown), std::string::npos) << shown << "\n" << tree.out;
  }

  auto back = dispatch(repo, R"({"UndoBackTo":{"index":2}})");
  ASSERT_EQ(back.exit_status, 0) << back.out;
  EXPECT_NE(back.out.find("status: Undid 3 actions, back to stage of new.txt"), std::string::npos)
      << back.out;
  EXPECT_EQ(git_view(repo), start);
  ASSERT_EQ(dispatch(repo, R"({"RedoUpTo":{"index":2}})").exit_status, 0);
  EXPECT_EQ(git_view(repo), end);
  EXPECT_EQ(dispatch(repo, R"({"UndoBackTo":{"index":3}})").exit_status, 1);
}

TEST(UndoCli, APullIsUndoneBackToWhereTheBranchWas) {
  TempRepo upstream;
  upstream.commit_file("f.txt", "one\n", "one");
  testing::TempDir place;
  const auto clone = place.path() / "clone";
  testing::git(place.path(), {"clone", "-q", "file://" + upstream.str(), clone.string()});
  TempRepo repo(clone);
  upstream.commit_file("g.txt", "new upstream\n", "two");
  // What a fetch learnt of the remote stays learnt: the undo moves the branch back.
  repo.git({"fetch", "-q"});
  const std::string before = git_view(repo);
  auto pulled = dispatch(repo, R"({"Pull":{"remote":""}})");
  ASSERT_EQ(pulled.exit_status, 0) << pulled.out;
  const std::string after = git_view(repo);
  ASSERT_NE(after, before);
  auto undone = dispatch(repo, R"("Undo")");
  EXPECT_NE(undone.out.find("status: Undid pull into main"), std::string::npos) << undone.out;
  EXPECT_EQ(git_view(repo), before);
  ASSERT_EQ(dispatch(repo, R"("Redo")").exit_status, 0);
  EXPECT_EQ(git_view(repo), after);
}

// A pull that finds both sides moved asks how to bring them together; the answer chosen in the
// palette is remembered as pull.rebase, and the pull goes on with it.
TEST(UndoCli, ADivergedPullRemembersTheChoiceMadeForIt) {
  TempRepo upstream;
  upstream.commit_file("f.txt", "one\n", "one");
  testing::TempDir place;
  const auto clone = place.path() / "clone";
  testing::git(place.path(), {"clone", "-q", "file://" + upstream.str(), clone.string()});
  TempRepo repo(clone);
  upstream.commit_file("g.txt", "upstream\n", "upstream work");
  repo.git({"config", "user.name", "Test User"});
  repo.git({"config", "user.email", "test@example.com"});
  repo.commit_file("h.txt", "mine\n", "local work");
  auto asked = dispatch(repo, R"({"Pull":{"remote":""}})");
  EXPECT_NE(asked.exit_status, 0);
  EXPECT_NE(asked.out.find("rebasing from now on"), std::string::npos) << asked.out;
  auto pulled = dispatch(repo, R"({"Pull":{"remote":"","how":"rebase"}})");
  ASSERT_EQ(pulled.exit_status, 0) << pulled.out;
  EXPECT_EQ(repo.git({"config", "--local", "pull.rebase"}), "true\n");
  EXPECT_EQ(repo.git({"log", "--format=%s"}), "local work\nupstream work\none\n");
  EXPECT_NE(dispatch(repo, R"({"Pull":{"remote":"","how":"sideways"}})").exit_status, 0);
}

// Two processes recording at once both land in the log, and each is undone.
TEST(UndoCli, ActionsOfTwoProcessesAtOnceAreBothRecorded) {
  TempRepo repo;
  repo.commit_file("base.txt", "base\n", "start");
  for (int i = 0; i < 4; ++i) repo.write("f" + std::to_string(i) + ".txt", "new\n");
  const std::string start = git_view(repo);
  std::vector<std::thread> processes;
  for (int i = 0; i < 4; ++i) {
    processes.emplace_back([&, i] {
      dispatch(repo, R"({"StageFile":{"path":"f)" + std::to_string(i) + R"(.txt"}})");
    });
  }
  for (auto& p : processes) p.join();
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "f0.txt\nf1.txt\nf2.txt\nf3.txt\n");
  for (int i = 0; i < 4; ++i) ASSERT_EQ(dispatch(repo, R"("Undo")").exit_status, 0) << i;
  EXPECT_EQ(git_view(repo), start);
}

}  // namespace
}  // namespace git_client
