/*
 * Checks the Error chain: how wrap, tell and git_error_with_class combine into the full text, the
 * status-line sentence and the kept libgit2 code. It also checks that the class and code name
 * tables match the installed libgit2 headers. Each table-driven test prints the failing input
 * beside the mismatch.
 */
#include <gtest/gtest.h>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client {
namespace {

TEST(Error, ChainRendersOutermostAndFull) {
  // Contexts join from the outside in with ": ", and outermost gives only the first one.
  Error e = Error::wrap("git fetch origin", Error::wrap("SSH", Error("host key unknown")));
  EXPECT_EQ(e.outermost(), "git fetch origin");
  EXPECT_EQ(e.full(), "git fetch origin: SSH: host key unknown");
  EXPECT_EQ(Error("plain").full(), "plain");
}

// The status line's text: the outermost sentence told anywhere in the chain, else the
// outermost context with the leaf's own words (libgit2's message without class and code).
TEST(Error, SentenceNamesTheCause) {
  // Class 19 is named Stash and code -3 NotFound, as the full text near the end of this test
  // shows.
  const Error leaf = git_error_with_class("no local changes", 19, -3);
  struct Case {
    Error error;
    std::string sentence;
  };
  // Middle contexts drop out of the sentence, so only the outermost context and the leaf's message
  // remain. A sentence told at any depth replaces them, and when two sentences are told, the
  // outermost one wins.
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
  // The full text keeps every context and the leaf's class and code even after a sentence was
  // told.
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
  // Class 0 and code -1 are never named, and each leaves its own part out, as {0, -1} and {12, -1}
  // show. A known code still appears alone under class 0. For {36, -25}, neither part is named.
  const Case cases[] = {
      {4, -3, "msg; class=Reference (4); code=NotFound (-3)"},
      {0, -1, "msg"},
      {12, -1, "msg; class=Net (12)"},
      {34, -37, "msg; class=Http (34); code=Timeout (-37)"},
      {36, -25, "msg"},
      {1, -33, "msg; class=NoMemory (1); code=HashsumMismatch (-33)"},
      {0, -36, "msg; code=Owner (-36)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(git_error_with_class("msg", c.klass, c.code).text(), c.expected);
  }
}

// Every class and code the installed libgit2 headers define has a name; the generic -1 adds
// nothing to the message.
TEST(Error, NameTablesCoverTheInstalledHeaders) {
  const std::pair<int, const char*> classes[] = {
      {GIT_ERROR_NOMEMORY, "NoMemory"},
      {GIT_ERROR_OS, "Os"},
      {GIT_ERROR_INVALID, "Invalid"},
      {GIT_ERROR_REFERENCE, "Reference"},
      {GIT_ERROR_ZLIB, "Zlib"},
      {GIT_ERROR_REPOSITORY, "Repository"},
      {GIT_ERROR_CONFIG, "Config"},
      {GIT_ERROR_REGEX, "Regex"},
      {GIT_ERROR_ODB, "Odb"},
      {GIT_ERROR_INDEX, "Index"},
      {GIT_ERROR_OBJECT, "Object"},
      {GIT_ERROR_NET, "Net"},
      {GIT_ERROR_TAG, "Tag"},
      {GIT_ERROR_TREE, "Tree"},
      {GIT_ERROR_INDEXER, "Indexer"},
      {GIT_ERROR_SSL, "Ssl"},
      {GIT_ERROR_SUBMODULE, "Submodule"},
      {GIT_ERROR_THREAD, "Thread"},
      {GIT_ERROR_STASH, "Stash"},
      {GIT_ERROR_CHECKOUT, "Checkout"},
      {GIT_ERROR_FETCHHEAD, "FetchHead"},
      {GIT_ERROR_MERGE, "Merge"},
      {GIT_ERROR_SSH, "Ssh"},
      {GIT_ERROR_FILTER, "Filter"},
      {GIT_ERROR_REVERT, "Revert"},
      {GIT_ERROR_CALLBACK, "Callback"},
      {GIT_ERROR_CHERRYPICK, "CherryPick"},
      {GIT_ERROR_DESCRIBE, "Describe"},
      {GIT_ERROR_REBASE, "Rebase"},
      {GIT_ERROR_FILESYSTEM, "Filesystem"},
      {GIT_ERROR_PATCH, "Patch"},
      {GIT_ERROR_WORKTREE, "Worktree"},
      {GIT_ERROR_SHA, "Sha1"},
      {GIT_ERROR_HTTP, "Http"},
      {GIT_ERROR_INTERNAL, "Internal"},
  };
  // The table above lists each class once, in order, up to the last one the header knows.
  ASSERT_EQ(std::size(classes), static_cast<size_t>(GIT_ERROR_INTERNAL));
  for (const auto& [value, name] : classes) {
    EXPECT_EQ(git_error_class_name(value), name) << value;
  }
  // GIT_ERROR_NONE and the value just past GIT_ERROR_INTERNAL both give an empty name.
  EXPECT_EQ(git_error_class_name(GIT_ERROR_NONE), "");
  EXPECT_EQ(git_error_class_name(GIT_ERROR_INTERNAL + 1), "");

  // Codes are listed by their constants, so the table holds whatever values the headers give them.
  const std::pair<int, const char*> codes[] = {
      {GIT_ENOTFOUND, "NotFound"},
      {GIT_EEXISTS, "Exists"},
      {GIT_EAMBIGUOUS, "Ambiguous"},
      {GIT_EBUFS, "BufSize"},
      {GIT_EUSER, "User"},
      {GIT_EBAREREPO, "BareRepo"},
      {GIT_EUNBORNBRANCH, "UnbornBranch"},
      {GIT_EUNMERGED, "Unmerged"},
      {GIT_ENONFASTFORWARD, "NotFastForward"},
      {GIT_EINVALIDSPEC, "InvalidSpec"},
      {GIT_ECONFLICT, "Conflict"},
      {GIT_ELOCKED, "Locked"},
      {GIT_EMODIFIED, "Modified"},
      {GIT_EAUTH, "Auth"},
      {GIT_ECERTIFICATE, "Certificate"},
      {GIT_EAPPLIED, "Applied"},
      {GIT_EPEEL, "Peel"},
      {GIT_EEOF, "Eof"},
      {GIT_EINVALID, "Invalid"},
      {GIT_EUNCOMMITTED, "Uncommitted"},
      {GIT_EDIRECTORY, "Directory"},
      {GIT_EMERGECONFLICT, "MergeConflict"},
      {GIT_PASSTHROUGH, "Passthrough"},
      {GIT_ITEROVER, "IterOver"},
      {GIT_RETRY, "Retry"},
      {GIT_EMISMATCH, "HashsumMismatch"},
      {GIT_EINDEXDIRTY, "IndexDirty"},
      {GIT_EAPPLYFAIL, "ApplyFail"},
      {GIT_EOWNER, "Owner"},
  };
  for (const auto& [value, name] : codes) {
    EXPECT_EQ(git_error_code_name(value), name) << value;
  }
  EXPECT_EQ(git_error_code_name(GIT_OK), "");
  // Both give an empty name rather than failing, like the unknown classes above.
  EXPECT_EQ(git_error_code_name(GIT_ERROR), "");
}

TEST(Error, GitErrorFromLibgit2AndWithoutMessage) {
  ensure_libgit2();
  git_repository* repo = nullptr;
  // A path that does not exist makes libgit2 fail with an Os-class NotFound error, whose class and
  // code git_error renders.
  int rc = git_repository_open(&repo, "/nonexistent/definitely/not/here");
  ASSERT_LT(rc, 0);
  Error e = git_error(rc);
  // find checks only the rendered tail, leaving libgit2's own wording free.
  EXPECT_NE(e.text().find("; class=Os (2); code=NotFound (-3)"), std::string::npos) << e.text();
  EXPECT_EQ(e.git_code(), -3);

  // With libgit2's last error cleared, git_error still produces text, and wrapping keeps the code
  // it was given.
  git_error_clear();
  Error none = git_error(-1);
  EXPECT_FALSE(none.text().empty());
  EXPECT_EQ(Error::wrap("ctx", none).git_code(), -1);
}

}  // namespace
}  // namespace git_client
