/*
 * Checks that the client's commit and create_tag store the same message text as the git command
 * line does when given the same -m message, across each commit.cleanup mode and core.commentChar
 * value in the loops. Commits are compared between twin repositories, one written by git and one
 * by the client. Tags are compared within one repository under paired names. Only the message part
 * of each stored object is compared, as read by stored_message, and the refusal tests check that
 * HEAD has not moved.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operations/commit.hpp"
#include "operations/tags.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::TempRepo;

// The message part of a commit or tag object, as stored.
std::string stored_message(const TempRepo& repo, const std::string& object) {
  const std::string raw = repo.git({"cat-file", "-p", object});
  // cat-file -p prints the headers, one blank line, then the message, so the first "\n\n" splits
  // them; an object with no blank line yields an empty string.
  const auto split = raw.find("\n\n");
  return split == std::string::npos ? "" : raw.substr(split + 2);
}

// The messages give each cleanup mode something to strip or keep: leading and trailing blank
// lines, trailing spaces, '#' and ';' lines, CRLF endings and indentation.
const std::vector<std::string> kMessages = {
    "Subject",
    "Subject\n\n\nBody   \n",
    "\n\n  Subject  \n\t\nBody\n\n\n",
    "Subject\n# a comment\nBody\n#another\n",
    "Subject\r\n\r\nBody\r\n",
    "Subject\n; semicolon line\n",
    "  indented subject\n    indented body   \n",
};

TEST(MessageCleanup, CommitsStoreWhatGitCommitMStores) {
  // An empty mode or comment character means the config key is never set, so both repositories
  // fall back to git's own default.
  for (const char* mode : {"", "default", "whitespace", "strip", "verbatim", "scissors"}) {
    for (const char* comment : {"", ";", "auto"}) {
      TempRepo ours;
      TempRepo theirs;
      for (const TempRepo* repo : {&ours, &theirs}) {
        repo->commit_file("a.txt", "a\n", "first");
        if (*mode) repo->git({"config", "commit.cleanup", mode});
        if (*comment) repo->git({"config", "core.commentChar", comment});
      }
      for (const std::string& message : kMessages) {
        SCOPED_TRACE(std::string("cleanup=") + mode + " commentChar=" + comment +
                     " message=" + message);
        // --allow-empty is needed because nothing is staged; both repositories gain one commit per
        // message, so HEAD is compared after each.
        theirs.git({"commit", "-q", "--allow-empty", "-m", message});
        auto made = commit(ours.str(), message);
        ASSERT_TRUE(made) << made.error().full();
        EXPECT_EQ(stored_message(ours, "HEAD"), stored_message(theirs, "HEAD"));
        // The new commit must still carry a.txt from the first commit, not an empty tree.
        EXPECT_EQ(ours.git({"cat-file", "-p", "HEAD:a.txt"}), "a\n");
      }
    }
  }
}

TEST(MessageCleanup, OnlyCommentsIsRefusedUnderStrip) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.git({"config", "commit.cleanup", "strip"});
  const std::string before = repo.head_id();
  // Under strip, lines starting with the comment character are dropped, leaving an empty message,
  // so commit must refuse and HEAD must stay where it was.
  auto made = commit(repo.str(), "# nothing but a comment\n");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().sentence(),
            "Cannot commit: the message is empty once its comment lines are removed");
  EXPECT_EQ(repo.head_id(), before);
}

TEST(MessageCleanup, UnknownModeIsRefusedBeforeAnythingIsWritten) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  // "tidy" is not one of git's cleanup modes, so the refusal must come with HEAD unchanged.
  repo.git({"config", "commit.cleanup", "tidy"});
  const std::string before = repo.head_id();
  auto made = commit(repo.str(), "Subject");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().sentence(),
            "Cannot commit: commit.cleanup is set to \"tidy\", which is not a cleanup mode");
  EXPECT_EQ(repo.head_id(), before);
}

TEST(MessageCleanup, AnnotatedTagsStoreWhatGitTagMStores) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  // Both tags live in one repository; n gives each message its own ours/theirs pair so no tag name
  // repeats.
  int n = 0;
  for (const std::string& message : kMessages) {
    SCOPED_TRACE(message);
    const std::string ours = "ours" + std::to_string(n);
    const std::string theirs = "theirs" + std::to_string(n++);
    repo.git({"tag", "-a", "-m", message, theirs});
    ASSERT_TRUE(create_tag(repo.str(), ours, "HEAD", message));
    EXPECT_EQ(stored_message(repo, ours), stored_message(repo, theirs));
  }
}

}  // namespace
}  // namespace git_client
