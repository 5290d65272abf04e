#include <gtest/gtest.h>

#include <functional>

#include "operations/commit.hpp"
#include "operations/stopped_operation_author.hpp"
#include "repository/snapshot.hpp"
#include "testing/scoped_env.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::TempRepo;

// Twin repositories get the same commits: every commit of the history below has fixed dates.
void commit_as(const TempRepo& repo, const std::string& file, const std::string& content,
               const std::string& message, const std::string& author) {
  testing::ScopedEnv identity({{"GIT_AUTHOR_NAME", author},
                               {"GIT_AUTHOR_EMAIL", author + "@example.org"},
                               {"GIT_AUTHOR_DATE", "2001-02-03T04:05:06+0700"},
                               {"GIT_COMMITTER_DATE", "2002-03-04T05:06:07-0130"}});
  repo.write(file, content);
  repo.git({"add", file});
  repo.git({"commit", "-q", "-m", message});
}

// main and side change f.txt apart from their base; side has two more commits on g.txt before.
void diverged(const TempRepo& repo) {
  commit_as(repo, "f.txt", "base\n", "base", "Base Author");
  repo.git({"checkout", "-qb", "side"});
  commit_as(repo, "g.txt", "g\n", "g on side", "Gee O'Side");
  commit_as(repo, "f.txt", "side\n", "side change\n\nIts body, with 'quotes'.", "Picked Author");
  repo.git({"checkout", "-q", "main"});
  commit_as(repo, "f.txt", "main\n", "main change", "Main Author");
}

// The last commit's author and message; the program stores a message as given, without the
// final newline git adds.
std::string author_and_message(const TempRepo& repo) {
  std::string shown = repo.git({"log", "-1", "--format=%an%n%ae%n%B"});
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  return shown;
}

void stops(const TempRepo& repo, const std::vector<std::string>& args) {
  const auto result = testing::git_result(repo.path(), args);
  ASSERT_NE(result.exit_status, 0) << "git was to stop on a conflict";
}

struct StoppedOperation {
  const char* name;
  std::function<void(const TempRepo&)> stop;
  // What git does to conclude it with the offered message unchanged.
  std::vector<std::string> git_concludes;
  // The author is the user's, dated now: the twins' dates differ.
  bool users_own = false;
};

// A commit made while an operation is stopped carries the author and the message git's own
// conclusion gives it, with the message the commit box offers.
TEST(StoppedOperationCommit, CarriesWhatGitWouldRecord) {
  const std::vector<StoppedOperation> operations = {
      {"rebase",
       [](const TempRepo& repo) {
         repo.git({"checkout", "-q", "side"});
         stops(repo, {"rebase", "main"});
       },
       {"-c", "core.editor=true", "rebase", "--continue"}},
      {"interactive rebase",
       [](const TempRepo& repo) {
         repo.git({"checkout", "-q", "side"});
         stops(repo, {"-c", "sequence.editor=true", "rebase", "-i", "main"});
       },
       {"-c", "core.editor=true", "rebase", "--continue"}},
      {"cherry-pick",
       [](const TempRepo& repo) {
         stops(repo, {"cherry-pick", "side"});
       },
       {"-c", "core.editor=true", "commit"}},
      {"cherry-pick of a range",
       [](const TempRepo& repo) {
         stops(repo, {"cherry-pick", "main..side"});
       },
       {"-c", "core.editor=true", "commit"}},
      {"revert",
       [](const TempRepo& repo) {
         commit_as(repo, "f.txt", "main again\n", "main again", "Main Author");
         stops(repo, {"revert", "--no-edit", "HEAD~1"});
       },
       {"-c", "core.editor=true", "commit"},
       true},
      {"merge",
       [](const TempRepo& repo) {
         stops(repo, {"merge", "side"});
       },
       {"-c", "core.editor=true", "commit"},
       true},
  };
  for (const StoppedOperation& operation : operations) {
    SCOPED_TRACE(operation.name);
    TempRepo ours;
    TempRepo twin;
    for (const TempRepo* repo : {&ours, &twin}) {
      diverged(*repo);
      // A rebase writes its commits anew: dated alike, the twins' stay alike.
      testing::ScopedEnv same_dates("GIT_COMMITTER_DATE", "2003-04-05T06:07:08+0000");
      operation.stop(*repo);
      repo->write("f.txt", "resolved\n");
      repo->git({"add", "f.txt"});
    }
    ASSERT_EQ(ours.git({"rev-parse", "HEAD"}), twin.git({"rev-parse", "HEAD"}));

    auto offered = load_snapshot(ours.str());
    ASSERT_TRUE(offered) << offered.error().full();
    auto made = commit(ours.str(), offered->merge_message);
    ASSERT_TRUE(made) << made.error().full();
    twin.git(operation.git_concludes);

    EXPECT_EQ(author_and_message(ours), author_and_message(twin));
    const std::vector<std::string> dates = {"log", "-1", "--format=%ad"};
    if (operation.users_own) {
      EXPECT_EQ(ours.git(dates), ours.git({"log", "-1", "--format=%cd"}));
    } else {
      EXPECT_EQ(ours.git(dates), twin.git(dates));
    }
  }
}

TEST(StoppedOperationCommit, AuthorScriptAsGitQuotesIt) {
  ensure_libgit2();
  auto author = operations_detail::parse_author_script(
      "GIT_AUTHOR_NAME='Gee O'\\''Side'\nGIT_AUTHOR_EMAIL='g@example.org'\n"
      "GIT_AUTHOR_DATE='@981147906 -0130'\n");
  ASSERT_TRUE(author) << author.error().full();
  EXPECT_STREQ((*author)->name, "Gee O'Side");
  EXPECT_STREQ((*author)->email, "g@example.org");
  EXPECT_EQ((*author)->when.time, 981147906);
  EXPECT_EQ((*author)->when.offset, -90);

  for (const char* broken :
       {"GIT_AUTHOR_NAME='A'\nGIT_AUTHOR_EMAIL='a@b'\n",
        "GIT_AUTHOR_NAME='A\nGIT_AUTHOR_EMAIL='a@b'\nGIT_AUTHOR_DATE='@1 +0000'\n",
        "GIT_AUTHOR_NAME='A'\nGIT_AUTHOR_EMAIL='a@b'\nGIT_AUTHOR_DATE='yesterday'\n"}) {
    EXPECT_FALSE(operations_detail::parse_author_script(broken)) << broken;
  }
}

}  // namespace
}  // namespace git_client
