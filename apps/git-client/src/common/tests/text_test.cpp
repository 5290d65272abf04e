/*
 * Checks the UTF-8 helpers in common/text on table cases. These cover validity, the lossy copy
 * that replaces bad bytes, and the strict conversion's refusal of null and invalid input. They
 * also cover trimming and blank tests over Unicode spaces.
 */
#include <gtest/gtest.h>

#include "common/text.hpp"

namespace git_client {
namespace {

TEST(Text, Utf8ValidityAndReplacement) {
  struct Case {
    std::string in;
    bool valid;
    std::string lossy;
  };
  // Each byte of the overlong and surrogate sequences is replaced on its own, while the truncated
  // sequence becomes a single replacement.
  const Case cases[] = {
      {"", true, ""},
      {"plain", true, "plain"},
      {"gr\xC3\xBC\xC3\x9F", true, "gr\xC3\xBC\xC3\x9F"},
      {"a\xFF" "b", false, "a\xEF\xBF\xBD" "b"},
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},        // overlong
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x82", false, "\xEF\xBF\xBD"},                    // truncated
      {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.in), c.valid) << c.in;
    EXPECT_EQ(utf8_lossy(c.in), c.lossy) << c.in;
  }
  EXPECT_FALSE(utf8_strict(nullptr));
  EXPECT_FALSE(utf8_strict("\xFF"));
  EXPECT_EQ(*utf8_strict("ok"), "ok");
}

TEST(Text, TrimUnicode) {
  EXPECT_EQ(trim_unicode("  word  "), "word");
  EXPECT_EQ(trim_unicode("\t\n\r "), "");
  EXPECT_EQ(trim_unicode("\xC2\xA0x\xE3\x80\x80"), "x");  // NBSP, ideographic space
  EXPECT_EQ(trim_unicode("a b"), "a b");
  EXPECT_TRUE(is_blank(" \n\xE2\x80\xA8"));
  // An invalid byte between spaces makes the text count as not blank.
  EXPECT_FALSE(is_blank(" \xFF "));
}

}  // namespace
}  // namespace git_client
