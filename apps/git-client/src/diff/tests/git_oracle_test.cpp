// Parses patches written by the git CLI and checks every numbered line against the files
// themselves and every count against git's own statistics.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "diff/diff_model.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using testing::TempRepo;

// The file's lines as the parser gives them: split at "\n", a "\r" before it dropped.
std::vector<std::string> lines_of(const std::string& content) {
  // Splits at every "\n" and strips one "\r" just before it, so "a\r\nb" gives "a" and "b", the
  // form the model's line text is compared in.
  std::vector<std::string> lines;
  std::string current;
  for (char c : content) {
    if (c == '\n') {
      if (!current.empty() && current.back() == '\r') current.pop_back();
      lines.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // A last segment without a line end counts only when it is non-empty: "a\nb" gives two lines,
  // and "a\nb\n" also gives two with no trailing empty line.
  if (!current.empty()) lines.push_back(current);
  return lines;
}

// "added<TAB>removed<TAB>path" from git diff --numstat.
std::pair<uint32_t, uint32_t> numstat(const TempRepo& repo, const std::string& path) {
  // Reads only the first two fields of the output; when git reports no change the output is empty
  // and both counts stay 0.
  std::istringstream in(repo.git({"diff", "--numstat", "--", path}));
  uint32_t added = 0, removed = 0;
  in >> added >> removed;
  return {added, removed};
}

// An old line number must index the old file and a new number the new file, both 1-based, with
// identical text; a line carrying both numbers is checked against both sides.
void expect_matches_files(const DiffModel& model, const std::string& old_content,
                          const std::string& new_content) {
  const std::vector<std::string> old_lines = lines_of(old_content);
  const std::vector<std::string> new_lines = lines_of(new_content);
  for (const DiffLine& line : model.lines) {
    if (line.old_line) {
      // The range checks are assertions, so a bad number leaves the function before the vector is
      // indexed out of range.
      ASSERT_GE(*line.old_line, 1u) << line.text;
      ASSERT_LE(*line.old_line, old_lines.size()) << line.text;
      EXPECT_EQ(old_lines[*line.old_line - 1], line.text) << model.path;
    }
    if (line.new_line) {
      ASSERT_GE(*line.new_line, 1u) << line.text;
      ASSERT_LE(*line.new_line, new_lines.size()) << line.text;
      EXPECT_EQ(new_lines[*line.new_line - 1], line.text) << model.path;
    }
  }
}

struct FileChange {
  std::string path;
  std::string old_content;
  std::string new_content;
};

// Emits one line per number from `from` to `to` inclusive, e.g. ("  s", 1, 2) gives "  s1\n
// s2\n"; `from` above `to` gives an empty string.
std::string numbered(const std::string& prefix, int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += prefix + std::to_string(i) + "\n";
  return out;
}

TEST(DiffParserAgainstGit, LineNumbersAndCountsMatchTheFiles) {
  const FileChange changes[] = {
      // Removed SQL comments print as "--- …", an added "++ …" line as "+++ …".
      {"schema.sql",
       "-- users\nCREATE TABLE users (id INT);\n-- posts\nCREATE TABLE posts (id INT);\n",
       "CREATE TABLE users (id INT);\n++ counter\n-- posts, renamed\nCREATE TABLE posts (id "
       "INT);\n"},
      // The last line lacks a line end before and after.
      {"tail.txt", "one\ntwo\nthree", "one\ntwo\nTHREE\nfour"},
      {"gained_newline.txt", "a\nb", "a\nb\n"},
      {"lost_newline.txt", "a\nb\n", "a\nB"},
      // Several hunks under function headings whose words look like hunk ranges.
      {"calc.c",
       "int f(int x) { return x - -5 + +3; }\n" + numbered("  step ", 1, 20) +
           "int g(void) -1 +2\n" + numbered("  more ", 1, 20),
       "int f(int x) { return x - -5 + +3; }\n" + numbered("  step ", 1, 9) + "  inserted\n" +
           numbered("  step ", 10, 20) + "int g(void) -1 +2\n" + numbered("  more ", 1, 14) +
           numbered("  more ", 16, 20)},
      {"windows.txt", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\nd\r\n"},
      {"blank_lines.txt", "x\n\n\ny\n", "x\n\ny\n\n"},
  };

  TempRepo repo;
  // The old contents are committed first and the new ones only written to the working tree, so a
  // plain git diff compares the committed index against the new contents.
  for (const FileChange& change : changes) repo.write(change.path, change.old_content);
  repo.git({"add", "-A"});
  repo.git({"commit", "-q", "-m", "old"});
  for (const FileChange& change : changes) repo.write(change.path, change.new_content);

  for (const FileChange& change : changes) {
    SCOPED_TRACE(change.path);
    // --no-ext-diff keeps any configured external diff tool out and -U3 fixes the context at three
    // lines, so the patch depends only on the two contents.
    const std::string patch =
        repo.git({"diff", "--no-color", "--no-ext-diff", "-U3", "--", change.path});
    const DiffModel model = parse_unified_diff(change.path, "text", patch);
    // Every case changes its file, so an empty hunk list means the parser lost the hunks.
    ASSERT_FALSE(model.hunks.empty()) << patch;
    expect_matches_files(model, change.old_content, change.new_content);
    const auto [added, removed] = numstat(repo, change.path);
    EXPECT_EQ(model.added_count(), added) << patch;
    EXPECT_EQ(model.removed_count(), removed) << patch;
    // Each hunk must show up as exactly one HunkHeader entry in the flat line list.
    size_t headers = 0;
    for (const DiffLine& line : model.lines) headers += line.kind == DiffLineKind::HunkHeader;
    EXPECT_EQ(headers, model.hunks.size());
  }
}

TEST(DiffParserAgainstGit, HunkStartsAndHeadingsMatchTheHeaders) {
  TempRepo repo;
  const std::string old_content = "int f(int x) { return x - -5 + +3; }\n" + numbered("  s", 1, 30);
  repo.commit_file("calc.c", old_content, "old");
  repo.write("calc.c", "int f(int x) { return x - -5 + +3; }\n" + numbered("  s", 1, 19) +
                           numbered("  s", 21, 30));
  const std::string patch = repo.git({"diff", "--no-color", "-U3", "--", "calc.c"});
  ASSERT_NE(patch.find("@@ -18,7 +18,6 @@ int f(int x) { return x - -5 + +3; }"), std::string::npos)
      << patch;
  const DiffModel model = parse_unified_diff("calc.c", "c", patch);
  ASSERT_EQ(model.hunks.size(), 1u);
  EXPECT_EQ(model.hunks[0].old_start, 18u);
  EXPECT_EQ(model.hunks[0].new_start, 18u);
  EXPECT_EQ(model.hunks[0].heading, "int f(int x) { return x - -5 + +3; }");
}

TEST(DiffParserAgainstGit, NewDeletedAndBinaryFiles) {
  TempRepo repo;
  repo.commit_file("gone.txt", "bye\n", "old");
  repo.write("fresh.txt", "1\n2\n3\n");
  // The NUL bytes make git treat the file as binary, so its patch has no hunks and only Meta
  // lines.
  repo.write("blob.bin", std::string("\0\1\2\3", 4));
  repo.remove("gone.txt");
  repo.git({"add", "-A"});

  const auto staged = [&](const std::string& path) {
    return parse_unified_diff(path, "text",
                              repo.git({"diff", "--cached", "--no-color", "--", path}));
  };
  const DiffModel fresh = staged("fresh.txt");
  EXPECT_TRUE(fresh.is_new);
  EXPECT_EQ(fresh.added_count(), 3u);
  // git writes the old range of a new file as "-0,0", yet the model is expected to report 1 as its
  // start.
  EXPECT_EQ(fresh.hunks.at(0).old_start, 1u);
  EXPECT_EQ(fresh.hunks.at(0).new_start, 1u);

  const DiffModel gone = staged("gone.txt");
  EXPECT_TRUE(gone.is_deleted);
  EXPECT_EQ(gone.removed_count(), 1u);

  const DiffModel blob = staged("blob.bin");
  EXPECT_TRUE(blob.is_binary);
  EXPECT_TRUE(blob.is_new);
  EXPECT_TRUE(blob.hunks.empty());
  for (const DiffLine& line : blob.lines) EXPECT_EQ(line.kind, DiffLineKind::Meta);
}

}  // namespace
}  // namespace git_client
