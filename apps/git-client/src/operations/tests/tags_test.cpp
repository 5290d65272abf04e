/*
 * Tests create_tag and delete_tag against throwaway repositories, checking each result through git
 * itself. A blank or whitespace-only message must give a lightweight tag, and any other text an
 * annotated tag. Every refusal must leave the refs and the captured repository state as they were.
 * Failures are checked by their user-facing sentence and, in some tests, by the outermost error
 * context.
 */
#include <gtest/gtest.h>

#include <string>

#include "operations/tags.hpp"
#include "operations/tests/repo_state.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::capture_state;
using testing::TempDir;
using testing::TempRepo;

TEST(CreateTag, BlankMessageMakesALightweightTagOnTheCommit) {
  TempRepo repo;
  const std::string first = repo.commit_file("a.txt", "a\n", "first");
  repo.commit_file("a.txt", "b\n", "second");
  // The target is a seven-character abbreviation and the message is two spaces. This checks that
  // abbreviations resolve and that a whitespace-only message counts as blank.
  ASSERT_TRUE(create_tag(repo.str(), "v1", first.substr(0, 7), "  "));
  // When cat-file -t prints "commit", the tag ref points straight at the commit, with no tag
  // object in between.
  EXPECT_EQ(repo.git({"cat-file", "-t", "v1"}), "commit\n");
  EXPECT_EQ(repo.git({"rev-parse", "v1"}), first + "\n");
}

TEST(CreateTag, MessageMakesAnAnnotatedTag) {
  TempRepo repo;
  const std::string first = repo.commit_file("a.txt", "a\n", "first");
  repo.commit_file("a.txt", "b\n", "second");
  // The tag goes on first while HEAD is second, so a tag placed on HEAD would fail the rev-parse
  // check. The slash in the name checks that nested tag names work.
  ASSERT_TRUE(create_tag(repo.str(), "release/1.0", first, "First release\n\nNotes."));
  EXPECT_EQ(repo.git({"cat-file", "-t", "release/1.0"}), "tag\n");
  EXPECT_EQ(repo.git({"rev-parse", "release/1.0^{commit}"}), first + "\n");
  // With -n1 only the first message line is shown, so "Notes." after the blank line must not
  // appear.
  EXPECT_EQ(repo.git({"tag", "-n1", "-l", "release/1.0"}), "release/1.0     First release\n");
  EXPECT_EQ(repo.git({"for-each-ref", "--format=%(taggername)", "refs/tags/release/1.0"}),
            repo.git({"config", "user.name"}));
}

TEST(CreateTag, RefusalsChangeNothing) {
  struct Case {
    std::string name;
    std::string target;
    std::string message;
    std::string sentence;
  };
  // Each case runs in a fresh repository that already has tag v1 on HEAD. The two v1 cases show
  // that an existing name is refused with or without a message. HEAD^{tree} resolves to a tree,
  // not a commit.
  const Case cases[] = {
      {"v1", "HEAD", "", "Tag v1 already exists"},
      {"v1", "HEAD", "annotated", "Tag v1 already exists"},
      {" ", "HEAD", "", "Tag name cannot be empty"},
      {"bad..name", "HEAD", "", "\"bad..name\" is not a valid tag name"},
      {"with space", "HEAD", "", "\"with space\" is not a valid tag name"},
      {"v2", "0123456789abcdef0123456789abcdef01234567", "",
       "Cannot tag "
       "0123456789abcdef0123456789abcdef01234567"
       ": no such commit"},
      {"v2", "HEAD^{tree}", "", "Cannot tag HEAD^{tree}: no such commit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.target);
    TempRepo repo;
    repo.commit_file("a.txt", "a\n", "first");
    repo.git({"tag", "v1"});
    // show-ref is compared as well as capture_state, so any ref left behind by a refused call
    // shows as a difference.
    const std::string refs_before = repo.git({"show-ref"});
    const auto before = capture_state(repo);
    auto created = create_tag(repo.str(), c.name, c.target, c.message);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().sentence(), c.sentence) << created.error().full();
    EXPECT_EQ(repo.git({"show-ref"}), refs_before);
    EXPECT_EQ(capture_state(repo), before);
  }
}

TEST(DeleteTag, DeletesLightweightAndAnnotatedTags) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  repo.git({"tag", "light"});
  repo.git({"tag", "-a", "heavy", "-m", "annotated"});
  repo.git({"tag", "keep"});
  ASSERT_TRUE(delete_tag(repo.str(), "light"));
  ASSERT_TRUE(delete_tag(repo.str(), "heavy"));
  EXPECT_EQ(repo.git({"tag", "-l"}), "keep\n");
  // Deleting light a second time must fail, and the error's outermost context is the git command
  // line.
  auto missing = delete_tag(repo.str(), "light");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().outermost(), "git tag -d light");
  EXPECT_EQ(missing.error().sentence(), "There is no tag light");
}

TEST(Tags, NoRepositoryAtPath) {
  TempDir dir;
  // dir is a plain temporary folder with no repository in it.
  auto created = create_tag(dir.str(), "v1", "HEAD", "");
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().outermost(), "no git repository at or above " + dir.str());
}

}  // namespace
}  // namespace git_client
