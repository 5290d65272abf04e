/*
 * Tests parse_unified_diff on hand-written patches. They cover how body lines are kinded and
 * numbered, how hunk headers are read, which header lines are kept, how line ends are split and,
 * on random bytes, the invariants every model must keep. Every patch goes through one helper with
 * a fixed path and language. Whole DiffLine vectors are compared against ones built by a small
 * factory, and PrintTo gives readable failure output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "diff/diff_model.hpp"

namespace git_client {
namespace {

using K = DiffLineKind;

}  // namespace

// Declared in git_client next to DiffLine, so googletest finds it through argument-dependent
// lookup and prints a mismatched line as its fields rather than as raw bytes.
void PrintTo(const DiffLine& line, std::ostream* out) {
  *out << "{kind " << static_cast<int>(line.kind) << ", [" << line.text << "], old "
       << (line.old_line ? std::to_string(*line.old_line) : "-") << ", new "
       << (line.new_line ? std::to_string(*line.new_line) : "-") << ", hunk " << line.hunk << "}";
}

namespace {
constexpr std::nullopt_t none = std::nullopt;

// Path and language are fixed, so every model reports "src/main.rs" and "rust" whatever the patch
// text says.
DiffModel parse(const std::string& patch) {
  return parse_unified_diff("src/main.rs", "rust", patch);
}

// Takes the kind first, for readable tables, and reorders the arguments into DiffLine's field
// order. The hunk index defaults to 0.
DiffLine line(K kind, std::string text, std::optional<uint32_t> old_line,
              std::optional<uint32_t> new_line, size_t hunk = 0) {
  return DiffLine{std::move(text), old_line, new_line, hunk, kind};
}

// Puts "\r" before every "\n", so "a\nb\n" becomes "a\r\nb\r\n".
std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

const std::string kModifiedFile =
    "diff --git a/src/main.rs b/src/main.rs\n"
    "index 83db48f..bf269f4 100644\n"
    "--- a/src/main.rs\n"
    "+++ b/src/main.rs\n"
    "@@ -12,4 +12,5 @@ fn main() {\n"
    "     let a = 1;\n"
    "-    let b = 2;\n"
    "+    let b = 3;\n"
    "+    let c = 4;\n"
    "     println!(\"{a}\");\n"
    " }\n";

// An empty text still sets the path and language but gives no lines, no hunks and no flags.
TEST(DiffParser, EmptyPatchGivesEmptyModel) {
  const DiffModel model = parse("");
  EXPECT_EQ(model.path, "src/main.rs");
  EXPECT_EQ(model.language, "rust");
  EXPECT_TRUE(model.lines.empty());
  EXPECT_TRUE(model.hunks.empty());
  EXPECT_FALSE(model.old_path);
  EXPECT_FALSE(model.is_new);
  EXPECT_FALSE(model.is_deleted);
  EXPECT_FALSE(model.is_binary);
}

TEST(DiffParser, ModifiedFileGivesNumberedLines) {
  const DiffModel model = parse(kModifiedFile);
  const std::vector<DiffLine> expected = {
      line(K::Meta, "diff --git a/src/main.rs b/src/main.rs", none, none),
      line(K::Meta, "index 83db48f..bf269f4 100644", none, none),
      line(K::Meta, "--- a/src/main.rs", none, none),
      line(K::Meta, "+++ b/src/main.rs", none, none),
      line(K::HunkHeader, "@@ -12,4 +12,5 @@ fn main() {", none, none),
      line(K::Context, "    let a = 1;", 12, 12),
      line(K::Removed, "    let b = 2;", 13, none),
      line(K::Added, "    let b = 3;", none, 13),
      line(K::Added, "    let c = 4;", none, 14),
      line(K::Context, "    println!(\"{a}\");", 14, 15),
      line(K::Context, "}", 15, 16),
  };
  EXPECT_EQ(model.lines, expected);
  ASSERT_EQ(model.hunks.size(), 1u);
  EXPECT_EQ(model.hunks[0], (DiffHunk{"fn main() {", 4, 11, 12, 12, ""}));
  EXPECT_EQ(model.added_count(), 2u);
  EXPECT_EQ(model.removed_count(), 1u);
  EXPECT_FALSE(model.is_new || model.is_deleted || model.is_binary);
}

// Starts that cannot be read, or that read as 0, become 1, and each side is read on its own ("7a"
// fails while "+8" works). Blanks and tabs around the heading are trimmed, and the heading starts
// after the first closing "@@".
TEST(DiffParser, HunkHeaderStartsAndHeading) {
  struct Case {
    std::string header;
    uint32_t old_start;
    uint32_t new_start;
    std::string heading;
  };
  const Case cases[] = {
      {"@@ -0,0 +1,3 @@", 1, 1, ""},
      {"@@ -12,7 +12,8 @@ fn main() {", 12, 12, "fn main() {"},
      {"@@ -5 +6 @@", 5, 6, ""},
      {"@@ -3,1 +4,1", 3, 4, ""},  // no closing "@@"
      {"@@ -3,1 +4,1 @@ \t spaced out \t ", 3, 4, "spaced out"},
      {"@@ -1 +2 @@ a @@ b", 1, 2, "a @@ b"},
      {"@@@ -5,2 +7,3 @@@ x", 1, 1, "@ x"},  // not "@@ ": starts are not read
      {"@@\t-5,2 +7,3 @@", 1, 1, ""},
      {"@@", 1, 1, ""},
      {"@@@@", 1, 1, ""},
      {"@@ @@", 1, 1, ""},
      {"@@ -x +y @@", 1, 1, ""},
      {"@@ - + @@", 1, 1, ""},
      {"@@ -,5 +-3 @@", 1, 1, ""},
      {"@@ -7a,1 +8 @@", 1, 8, ""},
      {"@@ -99999999999,1 +4294967295,1 @@", 1, 4294967295u, ""},
      {"@@ -1,2 -7,1 +3 +9 @@", 7, 9, ""},  // a later range overrides an earlier one
      {"@@ junk -4,2 more +6 @@", 4, 6, ""},
      // The heading is source text; words in it that look like ranges move nothing.
      {"@@ -10,2 +20,3 @@ int f(int -x, int +5) { return -1; }", 10, 20,
       "int f(int -x, int +5) { return -1; }"},
      {"@@ -10,2 +20,3 @@ - +", 10, 20, "- +"},
  };
  for (const Case& c : cases) {
    const DiffModel model = parse(c.header + "\n");
    ASSERT_EQ(model.hunks.size(), 1u) << c.header;
    EXPECT_EQ(model.hunks[0].old_start, c.old_start) << c.header;
    EXPECT_EQ(model.hunks[0].new_start, c.new_start) << c.header;
    EXPECT_EQ(model.hunks[0].heading, c.heading) << c.header;
    // Every case, even "@@" alone, opens a hunk and stays a single unnumbered HunkHeader line with
    // its text unchanged.
    EXPECT_EQ(model.lines, (std::vector{line(K::HunkHeader, c.header, none, none)}));
  }
}

// "new file mode" sets is_new. The old start of 0 in the header is stored as 1, and the hunk
// covers indices 5 to 9.
TEST(DiffParser, NewFileNumbersOnlyTheNewSide) {
  const DiffModel model = parse(
      "diff --git a/n.txt b/n.txt\n"
      "new file mode 100644\n"
      "index 0000000..de98044\n"
      "--- /dev/null\n"
      "+++ b/n.txt\n"
      "@@ -0,0 +1,3 @@\n"
      "+a\n"
      "+b\n"
      "+c\n");
  EXPECT_TRUE(model.is_new);
  EXPECT_FALSE(model.is_deleted);
  ASSERT_EQ(model.lines.size(), 9u);
  EXPECT_EQ(model.lines[1], line(K::Meta, "new file mode 100644", none, none));
  EXPECT_EQ(model.lines[6], line(K::Added, "a", none, 1));
  EXPECT_EQ(model.lines[7], line(K::Added, "b", none, 2));
  EXPECT_EQ(model.lines[8], line(K::Added, "c", none, 3));
  EXPECT_EQ(model.hunks[0], (DiffHunk{"", 5, 9, 1, 1, ""}));
  EXPECT_EQ(model.added_count(), 3u);
  EXPECT_EQ(model.removed_count(), 0u);
}

// "deleted file mode" sets is_deleted, and removed lines are numbered from the old start of 1.
TEST(DiffParser, DeletedFileSetsFlag) {
  const DiffModel model = parse(
      "diff --git a/gone b/gone\n"
      "deleted file mode 100644\n"
      "--- a/gone\n"
      "+++ /dev/null\n"
      "@@ -1,2 +0,0 @@\n"
      "-x\n"
      "-y\n");
  EXPECT_TRUE(model.is_deleted);
  EXPECT_FALSE(model.is_new);
  EXPECT_EQ(model.lines[5], line(K::Removed, "x", 1, none));
  EXPECT_EQ(model.lines[6], line(K::Removed, "y", 2, none));
  EXPECT_EQ(model.removed_count(), 2u);
}

// The "Binary files" line sets is_binary and is kept as a Meta line; no hunk is made.
TEST(DiffParser, BinaryPatchHasMetaLinesOnly) {
  const DiffModel model = parse(
      "diff --git a/x b/x\n"
      "index 1111111..2222222 100644\n"
      "Binary files a/x and b/x differ\n");
  EXPECT_TRUE(model.is_binary);
  EXPECT_TRUE(model.hunks.empty());
  ASSERT_EQ(model.lines.size(), 3u);
  EXPECT_EQ(model.lines[2], line(K::Meta, "Binary files a/x and b/x differ", none, none));
}

// Before the first hunk, only some header lines are kept: "diff --git", "similarity index" and the
// rename lines. The mode lines, stray text, the empty line and a "+" line are dropped.
TEST(DiffParser, UnrecognisedLinesBeforeFirstHunkAreDropped) {
  const DiffModel model = parse(
      "diff --git a/run.sh b/run.sh\n"
      "old mode 100644\n"
      "new mode 100755\n"
      "similarity index 90%\n"
      "rename from a.sh\n"
      "rename to run.sh\n"
      "some stray text\n"
      "\n"
      "+not a hunk yet\n"
      "@@ -1 +1 @@\n"
      " echo\n");
  std::vector<std::string> texts;
  for (const DiffLine& l : model.lines) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"diff --git a/run.sh b/run.sh", "similarity index 90%",
                                             "rename from a.sh", "rename to run.sh", "@@ -1 +1 @@",
                                             "echo"}));
  EXPECT_FALSE(model.is_new);  // "new mode" is not "new file"
}

// Inside a hunk the first character decides the kind. A space marks context and is stripped, so "
// indented" keeps one space. An empty line is context with empty text. Any other first character
// ("odd line") is context with its whole text.
TEST(DiffParser, BodyLinesByFirstCharacter) {
  const DiffModel model = parse(
      "@@ -1,4 +1,4 @@\n"
      " ctx\n"
      "\n"
      "odd line\n"
      "-gone\n"
      "+came\n"
      "  indented\n");
  const std::vector<DiffLine> expected = {
      line(K::HunkHeader, "@@ -1,4 +1,4 @@", none, none),
      line(K::Context, "ctx", 1, 1),
      line(K::Context, "", 2, 2),
      line(K::Context, "odd line", 3, 3),
      line(K::Removed, "gone", 4, none),
      line(K::Added, "came", none, 4),
      line(K::Context, " indented", 5, 5),
  };
  EXPECT_EQ(model.lines, expected);
}

TEST(DiffParser, NoNewlineNoticeTakesNoLineNumbers) {
  const DiffModel model = parse(
      "@@ -1,2 +1,2 @@\n"
      " a\n"
      "-b\n"
      "\\ No newline at end of file\n"
      "+c\n"
      "\\ No newline at end of file\n");
  const std::vector<DiffLine> expected = {
      line(K::HunkHeader, "@@ -1,2 +1,2 @@", none, none),
      line(K::Context, "a", 1, 1),
      line(K::Removed, "b", 2, none),
      line(K::Context, "\\ No newline at end of file", none, none),
      line(K::Added, "c", none, 2),
      line(K::Context, "\\ No newline at end of file", none, none),
  };
  EXPECT_EQ(model.lines, expected);
  EXPECT_EQ(model.hunks[0].line_end, 6u);
}

// Worked through: "-DROP TABLE t;" uses up the old count of 2 and "+i = 0;" the new count of 2, so
// the next "---" and "+++" lines are Meta.
TEST(DiffParser, ContentThatLooksLikeFileHeadersStaysContent) {
  // A removed SQL comment "-- x" and an added "++ y" print like file headers; the hunk's
  // counts say they are content. Once the counts are used up, the same shapes are headers.
  const DiffModel model = parse(
      "@@ -1,2 +1,2 @@\n"
      "--- drop the old table\n"
      "-DROP TABLE t;\n"
      "+++ counter\n"
      "+i = 0;\n"
      "--- a/next.sql\n"
      "+++ b/next.sql\n");
  const std::vector<DiffLine> expected = {
      line(K::HunkHeader, "@@ -1,2 +1,2 @@", none, none),
      line(K::Removed, "-- drop the old table", 1, none),
      line(K::Removed, "DROP TABLE t;", 2, none),
      line(K::Added, "++ counter", none, 1),
      line(K::Added, "i = 0;", none, 2),
      line(K::Meta, "--- a/next.sql", none, none),
      line(K::Meta, "+++ b/next.sql", none, none),
  };
  EXPECT_EQ(model.lines, expected);
  EXPECT_EQ(model.removed_count(), 2u);
  EXPECT_EQ(model.added_count(), 2u);
}

TEST(DiffParser, HeaderShapedLinesAfterUsedUpCountsAreMetaAndDoNotCount) {
  const DiffModel model = parse(
      "@@ -x +y @@\n"  // unreadable counts protect nothing
      "--- a\n"
      "+++ b\n"
      "-c\n"
      "+d\n");
  const std::vector<DiffLine> expected = {
      line(K::HunkHeader, "@@ -x +y @@", none, none),
      line(K::Meta, "--- a", none, none),
      line(K::Meta, "+++ b", none, none),
      line(K::Removed, "c", 1, none),
      line(K::Added, "d", none, 1),
  };
  EXPECT_EQ(model.lines, expected);
}

TEST(DiffParser, MetaInsideHunkKeepsTheHunkOpen) {
  const DiffModel model = parse(
      "@@ -1 +1 @@\n"
      " a\n"
      "index 1234567..89abcde\n"
      " b\n");
  ASSERT_EQ(model.lines.size(), 4u);
  EXPECT_EQ(model.lines[2], line(K::Meta, "index 1234567..89abcde", none, none));
  EXPECT_EQ(model.lines[3], line(K::Context, "b", 2, 2));
  EXPECT_EQ(model.hunks[0].line_end, 4u);
}

// Lines before the first hunk header carry hunk index 0 as well, and the first hunk ends exactly
// where the second hunk's header starts.
TEST(DiffParser, ConsecutiveHunksShareTheirBoundary) {
  const DiffModel model = parse(
      "--- a/f\n"
      "+++ b/f\n"
      "@@ -1,2 +1,2 @@ first\n"
      "-a\n"
      "+b\n"
      " c\n"
      "@@ -20,1 +20,2 @@ second\n"
      " x\n"
      "+y\n");
  ASSERT_EQ(model.hunks.size(), 2u);
  EXPECT_EQ(model.hunks[0], (DiffHunk{"first", 2, 6, 1, 1, ""}));
  EXPECT_EQ(model.hunks[1], (DiffHunk{"second", 6, 9, 20, 20, ""}));
  EXPECT_EQ(model.hunks[0].line_end, model.hunks[1].line_start);
  std::vector<size_t> hunk_of_line;
  for (const DiffLine& l : model.lines) hunk_of_line.push_back(l.hunk);
  EXPECT_EQ(hunk_of_line, (std::vector<size_t>{0, 0, 0, 0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(model.lines[7], line(K::Context, "x", 20, 20, 1));
  EXPECT_EQ(model.lines[8], line(K::Added, "y", none, 21, 1));
}

// Each copy has eleven lines. The second copy's file header lines, from index 11, fall inside the
// first hunk, which ends at 15 where the next hunk header is. The added and removed counts add up
// over both copies.
TEST(DiffParser, TwoFilesInOneTextAccumulate) {
  const DiffModel model = parse(kModifiedFile + kModifiedFile);
  ASSERT_EQ(model.hunks.size(), 2u);
  EXPECT_EQ(model.lines.size(), 22u);
  EXPECT_EQ(model.lines[11], line(K::Meta, "diff --git a/src/main.rs b/src/main.rs", none, none));
  EXPECT_EQ(model.lines[13], line(K::Meta, "--- a/src/main.rs", none, none));
  // Header lines inside a hunk belong to it: the first hunk runs up to the second one.
  EXPECT_EQ(model.lines[11].hunk, 0u);
  EXPECT_EQ(model.hunks[0].line_end, 15u);
  EXPECT_EQ(model.hunks[1].line_start, 15u);
  EXPECT_EQ(model.added_count(), 4u);
  EXPECT_EQ(model.removed_count(), 2u);
}

// The odd text covers a context line that is only a space, an empty removed line and a trailing
// notice; with CRLF endings each still gives the same model.
TEST(DiffParser, CrlfLineEndsGiveTheSameModel) {
  EXPECT_EQ(parse(with_crlf(kModifiedFile)), parse(kModifiedFile));
  const std::string odd = "@@ -1,3 +1,3 @@\n \n-\n+x\n\\ No newline at end of file\n";
  EXPECT_EQ(parse(with_crlf(odd)), parse(odd));
}

TEST(DiffParser, LineSplitting) {
  // Only a "\r" directly before "\n" belongs to the line end; a missing final "\n" is fine.
  const DiffModel model = parse("@@ -1 +1 @@\n+a\rb\r\n+\r\r\n-last\r");
  ASSERT_EQ(model.lines.size(), 4u);
  EXPECT_EQ(model.lines[1].text, "a\rb");
  // In "+\r\r\n" only the second "\r" belongs to the line end, so the text is one "\r".
  EXPECT_EQ(model.lines[2].text, "\r");
  EXPECT_EQ(model.lines[3].text, "last\r");
  // A trailing "\n" makes no extra line, but an empty line before it does.
  EXPECT_EQ(parse("@@ -1 +1 @@\n a\n").lines.size(), 2u);
  EXPECT_EQ(parse("@@ -1 +1 @@\n a\n\n").lines.size(), 3u);
}

// A 1 MiB body line and a 100000-byte heading are stored without cutting, and the last line has no
// final "\n".
TEST(DiffParser, VeryLongLinesAreKeptWhole) {
  const std::string long_text(1 << 20, 'x');
  const std::string long_heading(100000, 'h');
  const DiffModel model =
      parse("@@ -1 +1 @@ " + long_heading + "\n+" + long_text + "\n-" + long_text);
  ASSERT_EQ(model.lines.size(), 3u);
  EXPECT_EQ(model.hunks[0].heading, long_heading);
  EXPECT_EQ(model.lines[1].text, long_text);
  EXPECT_EQ(model.lines[2].text, long_text);
}

TEST(DiffParser, ArbitraryBytesNeverBreakTheInvariants) {
  // A fixed seed makes every round the same from run to run. The alphabet mixes hunk markers,
  // signs, backslashes, line ends, digits and two non-UTF-8 bytes, so random texts often look
  // partly like diffs.
  std::mt19937 random(7);
  const std::string alphabet = "@@ -+\\\n\r,0123456789abdfin\xC3\xFF";
  for (int round = 0; round < 2000; ++round) {
    std::string patch;
    const int length = static_cast<int>(random() % 200);
    for (int i = 0; i < length; ++i) patch += alphabet[random() % alphabet.size()];
    const DiffModel model = parse(patch);
    size_t previous_end = 0;
    // Hunks must not overlap, must appear in order, must not be empty and must begin at a
    // HunkHeader line, with every line in them tagged with that hunk's index.
    for (size_t h = 0; h < model.hunks.size(); ++h) {
      const DiffHunk& hunk = model.hunks[h];
      EXPECT_GE(hunk.old_start, 1u);
      EXPECT_GE(hunk.new_start, 1u);
      EXPECT_LE(previous_end, hunk.line_start);
      EXPECT_LT(hunk.line_start, hunk.line_end);
      EXPECT_LE(hunk.line_end, model.lines.size());
      EXPECT_EQ(model.lines[hunk.line_start].kind, K::HunkHeader);
      for (size_t i = hunk.line_start; i < hunk.line_end; ++i) EXPECT_EQ(model.lines[i].hunk, h);
      previous_end = hunk.line_end;
    }
    for (const DiffLine& l : model.lines) {
      EXPECT_EQ(l.text.find('\n'), std::string::npos);
      // Index 0 is allowed when there are no hunks, since lines outside any hunk carry 0.
      EXPECT_LT(l.hunk, std::max<size_t>(model.hunks.size(), 1));
    }
  }
}

}  // namespace
}  // namespace git_client
