#include <gtest/gtest.h>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client {
namespace {

TEST(Error, ChainRendersOutermostAndFull) {
  Error e = Error::wrap("git fetch origin", Error::wrap("SSH", Error("host key unknown")));
  EXPECT_EQ(e.outermost(), "git fetch origin");
  EXPECT_EQ(e.full(), "git fetch origin: SSH: host key unknown");
  EXPECT_EQ(Error("plain").full(), "plain");
}

// The status line's text: the outermost sentence told anywhere in the chain, else the
// outermost context with the leaf's own words (libgit2's message without class and code).
TEST(Error, SentenceNamesTheCause) {
  const Error leaf = git_error_with_class("no local changes", 19, -3);
  struct Case {
    Error error;
    std::string sentence;
  };
  const Case cases[] = {
      {Error("plain"), "plain"},
      {leaf, "no local changes"},
      {Error::wrap("git stash push", leaf), "git stash push: no local changes"},
      {Error::wrap("outer", Error::wrap("middle", leaf)), "outer: no local changes"},
      {Error::wrap("outer", Error::wrap("middle", leaf).tell("Nothing to stash")),
       "Nothing to stash"},
      {Error::wrap("outer", Error::wrap("middle", leaf).tell("inner")).tell("Outer sentence"),
       "Outer sentence"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.sentence(), c.sentence) << c.error.full();
  }
  // Telling changes neither the chain nor the codes.
  Error told = Error::wrap("git stash push", leaf).tell("Nothing to stash");
  EXPECT_EQ(told.full(), "git stash push: no local changes; class=Stash (19); code=NotFound (-3)");
  EXPECT_EQ(told.git_code(), -3);
  EXPECT_EQ(told.cause_message(), "no local changes");
}

TEST(Error, GitErrorRendering) {
  struct Case {
    int klass;
    int code;
    const char* expected;
  };
  const Case cases[] = {
      {4, -3, "msg; class=Reference (4); code=NotFound (-3)"},
      {0, -1, "msg"},
      {12, -1, "msg; class=Net (12)"},
      {34, -37, "msg; class=Http (34); code=Timeout (-37)"},
      {35, -25, "msg"},
      {1, -33, "msg; class=NoMemory (1); code=HashsumMismatch (-33)"},
      {0, -36, "msg; code=Owner (-36)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(git_error_with_class("msg", c.klass, c.code).text(), c.expected);
  }
}

TEST(Error, GitErrorFromLibgit2AndWithoutMessage) {
  ensure_libgit2();
  git_repository* repo = nullptr;
  int rc = git_repository_open(&repo, "/nonexistent/definitely/not/here");
  ASSERT_LT(rc, 0);
  Error e = git_error(rc);
  EXPECT_NE(e.text().find("; class=Os (2); code=NotFound (-3)"), std::string::npos) << e.text();
  EXPECT_EQ(e.git_code(), -3);

  git_error_clear();
  Error none = git_error(-1);
  EXPECT_FALSE(none.text().empty());
  EXPECT_EQ(Error::wrap("ctx", none).git_code(), -1);
}

}  // namespace
}  // namespace git_client
