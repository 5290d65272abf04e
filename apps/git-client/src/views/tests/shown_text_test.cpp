/*
 * Tests the limits the views put on long texts. shown_prefix cuts at kShownCharacters characters
 * or a byte budget, whichever ends first, and returns a view into the input's own bytes.
 * shown_text appends an ellipsis in caller storage only when it cuts. shown_excerpt keeps whole
 * lines up to kShownMessageBytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "views/shown_text.hpp"

namespace git_client {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ShownText, CutsLongTextsAtCharacterBoundaries) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t shown_bytes;
    bool cut;
  };
  const std::size_t n = kShownCharacters;
  // Expected sizes are in bytes: n two-byte characters make 2n bytes, and n four-byte characters
  // make 4n.
  const std::vector<Case> cases = {
      {"empty", "", 0, false},
      {"short", "let x = 1;", 10, false},
      {"exactly the limit", std::string(n, 'a'), n, false},
      {"one past the limit", std::string(n + 1, 'a'), n, true},
      {"ten megabytes", std::string(10'000'000, 'a'), n, true},
      {"two-byte characters", repeated("\u00e9", n + 5), 2 * n, true},
      {"four-byte characters", repeated("\U0001F600", n + 1), 4 * n, true},
      // Stray continuation bytes count as nothing, so the byte budget ends the prefix.
      {"continuation bytes only", std::string(5 * n, '\x80'), 4 * n, true},
      // The budget runs out inside the last character: it is left out whole.
      {"budget ends mid-character", std::string(4 * n - 1, '\x80') + "\u00e9" + "tail", 4 * n - 1,
       true},
  };
  for (const auto& c : cases) {
    const ShownPrefix prefix = shown_prefix(c.text);
    EXPECT_EQ(prefix.text.size(), c.shown_bytes) << c.name;
    EXPECT_EQ(prefix.cut, c.cut) << c.name;
    // The prefix must start at the input's own data, so it is a view, not a copy, however long the
    // text is.
    EXPECT_EQ(prefix.text.data(), c.text.data()) << c.name;
  }
}

TEST(ShownText, AppendsAnEllipsisOnlyWhenCut) {
  std::string storage;
  const std::string short_text = "fn main() {}";
  // An uncut text comes back as the input itself, not as a copy written to storage.
  EXPECT_EQ(shown_text(short_text, storage).data(), short_text.data());
  const std::string long_text(kShownCharacters * 3, 'x');
  EXPECT_EQ(shown_text(long_text, storage), std::string(kShownCharacters, 'x') + "\u2026");
}

TEST(ShownText, ExcerptsKeepWholeLinesWithinTheBudget) {
  const std::string line = std::string(99, 'w') + "\n";
  const std::string many = repeated(line, 1000);  // 100 KB
  const ShownExcerpt long_message = shown_excerpt(many);
  EXPECT_TRUE(long_message.cut);
  EXPECT_LE(long_message.text.size(), kShownMessageBytes);
  // Each line is 100 bytes, so the excerpt ends within one line of the budget. A size with
  // remainder 99 shows it stops after whole lines, with the last newline dropped.
  EXPECT_GT(long_message.text.size(), kShownMessageBytes - line.size());
  EXPECT_EQ(long_message.text.size() % line.size(), line.size() - 1);  // whole lines, no last \n

  const ShownExcerpt one_huge_line = shown_excerpt(std::string(1'000'000, 'z') + "\nrest");
  EXPECT_TRUE(one_huge_line.cut);
  // A single line over the limit is cut and marked on its own, and the lines after it still
  // follow.
  EXPECT_EQ(one_huge_line.text, std::string(kShownCharacters, 'z') + "\u2026\nrest");

  // Empty input, a lone newline and blank lines all pass through unchanged and uncut.
  for (const std::string text : {"", "a", "a\n\nb\n", "\n"}) {
    const ShownExcerpt small = shown_excerpt(text);
    EXPECT_FALSE(small.cut) << text;
    EXPECT_EQ(small.text, text);
  }
}

}  // namespace
}  // namespace git_client
