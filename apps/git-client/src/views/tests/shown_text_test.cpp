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
    EXPECT_EQ(prefix.text.data(), c.text.data()) << c.name;
  }
}

TEST(ShownText, AppendsAnEllipsisOnlyWhenCut) {
  std::string storage;
  const std::string short_text = "fn main() {}";
  EXPECT_EQ(shown_text(short_text, storage).data(), short_text.data());
  const std::string long_text(kShownCharacters * 3, 'x');
  EXPECT_EQ(shown_text(long_text, storage), std::string(kShownCharacters, 'x') + "\u2026");
}

}  // namespace
}  // namespace git_client
