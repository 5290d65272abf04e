/*
 * Tests conflict-marker detection at two levels. has_conflict_marker_line judges text against a
 * given marker size, using a table of lines that must or must not count. has_conflict_markers
 * reads a working-tree file: the tests check it against real merges with the default and a widened
 * marker size in diff3 style, and for missing, binary, symlinked and outside paths.
 */
#include "operations/conflict_markers.hpp"

#include <gtest/gtest.h>

#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::TempRepo;

TEST(ConflictMarkers, LinesThatAreMarkers) {
  struct Case {
    const char* text;
    std::size_t size;
    bool marker;
  };
  // A marker must start the line with exactly size characters: eight or six fail at size 7, and
  // ten pass at size 10. A separator followed by text fails, while a CRLF ending or no final
  // newline still counts.
  const Case cases[] = {
      {"a\n<<<<<<< HEAD\nb\n", 7, true},
      {"a\n=======\n", 7, true},
      {"a\n>>>>>>> theirs", 7, true},
      {"||||||| base\r\n", 7, true},
      {"<<<<<<<\n", 7, true},
      {"a\n======= not alone\n", 7, false},
      {"<<<<<<<< eight\n", 7, false},
      {"<<<<<< six\n", 7, false},
      {"  <<<<<<< indented\n", 7, false},
      {"x <<<<<<< in the line\n", 7, false},
      {"<<<<<<<<<< ten\n", 10, true},
      {"<<<<<<< seven\n", 10, false},
      {"", 7, false},
      {"no markers at all\n", 7, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(has_conflict_marker_line(c.text, c.size), c.marker) << c.text;
  }
}

// A real conflict as git leaves it, then resolved by hand; a wider marker size from the
// attributes, and the diff3 style's base section.
TEST(ConflictMarkers, ReadTheWorkingTreeFileAsGitWroteIt) {
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "conflict-marker-size=10" : "default size");
    TempRepo repo;
    if (wide) repo.write(".gitattributes", "*.txt conflict-marker-size=10\n");
    // diff3 style adds the ||||||| base section to the conflict.
    repo.git({"config", "merge.conflictStyle", "diff3"});
    repo.commit_file("f.txt", "base\n", "base");
    repo.git({"checkout", "-qb", "side"});
    repo.commit_file("f.txt", "theirs\n", "theirs");
    repo.git({"checkout", "-q", "main"});
    repo.commit_file("f.txt", "ours\n", "ours");
    testing::git_result(repo.path(), {"merge", "side"});
    // Confirms the marker width git actually wrote before asking the function about it.
    ASSERT_NE(repo.read("f.txt").find(wide ? "<<<<<<<<<< " : "<<<<<<< "), std::string::npos);

    auto before = has_conflict_markers(repo.str(), "f.txt");
    ASSERT_TRUE(before) << before.error().full();
    EXPECT_TRUE(*before);
    repo.write("f.txt", "ours and theirs\n");
    auto after = has_conflict_markers(repo.str(), "f.txt");
    ASSERT_TRUE(after) << after.error().full();
    EXPECT_FALSE(*after);
  }
}

TEST(ConflictMarkers, MissingBinaryAndLinkedFilesHoldNone) {
  TempRepo repo;
  repo.commit_file("a.txt", "a\n", "first");
  // The explicit length keeps the NUL byte, which makes the file binary despite its marker line.
  repo.write("bin", std::string("<<<<<<< x\n\0\n", 12));
  repo.write("target.txt", "<<<<<<< x\n");
  repo.git({"config", "core.symlinks", "true"});
  // The link's target holds a marker, so false for "link" means the link is not followed.
  std::filesystem::create_symlink("target.txt", repo.path() / "link");
  for (const char* path : {"gone.txt", "bin", "link"}) {
    auto found = has_conflict_markers(repo.str(), path);
    ASSERT_TRUE(found) << path << ": " << found.error().full();
    EXPECT_FALSE(*found) << path;
  }
  // A path leaving the repository yields an error, not false.
  EXPECT_FALSE(has_conflict_markers(repo.str(), "../outside"));
}

}  // namespace
}  // namespace git_client
