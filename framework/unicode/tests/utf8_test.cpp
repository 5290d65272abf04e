/*
 * Tests varo_utf8's decoder and the helpers built on it: lossy replacement, strict decoding,
 * encoding with append, caret stepping with next and prev, and the white space table. Each case is
 * checked in both Resync modes, or in both lossy and strict forms, so the two ways of handling a
 * bad sequence stay consistent with each other.
 */
#include "unicode/utf8.hpp"

#include <gtest/gtest.h>

namespace varo_utf8 {
namespace {

TEST(Utf8, DecodesValidAndConsumesInvalidSubparts) {
  struct Case {
    std::string_view bytes;
    char32_t value;
    size_t length;            // maximal invalid subpart
    size_t each_byte_length;  // the same bytes stepped over as a caret does
  };
  // Valid sequences consume their full length in both modes; only the truncated cases differ,
  // consuming their valid prefix as a maximal subpart but a single byte when stepped.
  const Case cases[] = {
      {"a", U'a', 1, 1},
      {"\xC3\xA9", 0xE9, 2, 2},
      {"\xE2\x82\xAC", 0x20AC, 3, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, 4},
      {"\xFF", kInvalid, 1, 1},
      {"\x80", kInvalid, 1, 1},
      {"\xC0\xAF", kInvalid, 1, 1},  // overlong lead
      {"\xE2\x82", kInvalid, 2, 1},  // truncated at the end
      {"\xE2\x82"
       "a",
       kInvalid, 2, 1},                      // truncated before ASCII: the 'a' survives
      {"\xED\xA0\x80", kInvalid, 1, 1},      // surrogate
      {"\xF4\x90\x80\x80", kInvalid, 1, 1},  // above U+10FFFF
      {"\xC3\"", kInvalid, 1, 1},            // a quote is never swallowed
  };
  for (const Case& c : cases) {
    const Decoded decoded = decode(c.bytes, 0);
    EXPECT_EQ(decoded.value, c.value) << c.bytes;
    EXPECT_EQ(decoded.length, c.length) << c.bytes;
    // EachByte must give the same value as the default mode, possibly with a shorter length.
    const Decoded stepped = decode(c.bytes, 0, Resync::EachByte);
    EXPECT_EQ(stepped.value, c.value) << c.bytes;
    EXPECT_EQ(stepped.length, c.each_byte_length) << c.bytes;
  }
}

TEST(Utf8, StrictRefusesWhatLossyReplaces) {
  struct Case {
    std::string_view bytes;
    std::string_view lossy;
    std::u32string_view code_points;
  };
  const Case cases[] = {
      {"", "", U""},
      {"a\xC3\xA9", "a\xC3\xA9", U"a\u00E9"},
      {"a\xE2\x82z", "a\xEF\xBF\xBDz", U"a\uFFFDz"},
      {"\xF0\x9F\x98", "\xEF\xBF\xBD", U"\uFFFD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", U"\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lossy(c.bytes), c.lossy);
    EXPECT_EQ(lossy_code_points(c.bytes), c.code_points);
    // Bytes are valid exactly when lossy leaves them unchanged, which lets the test derive the
    // expected validity from the table.
    const bool is_valid = c.lossy == c.bytes;
    EXPECT_EQ(valid(c.bytes), is_valid) << c.bytes;
    const auto strict = strict_code_points(c.bytes);
    // strict_code_points must fail on exactly the inputs that valid rejects.
    ASSERT_EQ(strict.has_value(), is_valid) << c.bytes;
    if (strict) {
      // Converted to a u32string so it compares with the expected code points.
      EXPECT_EQ(std::u32string(strict->begin(), strict->end()), c.code_points);
    }
  }
}

TEST(Utf8, AppendEncodesEveryLength) {
  // One code point for each encoded length from one to four bytes, ending at the largest scalar
  // value.
  for (const char32_t c : {U'a', U'\u00E9', U'\u20AC', U'\U0001F600', U'\U0010FFFF'}) {
    std::string encoded;
    append(encoded, c);
    const Decoded back = decode(encoded, 0);
    EXPECT_EQ(back.value, c);
    // Decoding must consume every byte that append wrote.
    EXPECT_EQ(back.length, encoded.size());
  }
}

// Carets step over whole characters and over each invalid byte on its own.
TEST(Utf8, CaretStepsOverCharactersAndSingleInvalidBytes) {
  const std::string_view text = "a\xC3\xA9\xE2\x82z";
  // The truncated sequence at bytes 3 and 4 gives one stop per byte; for example, prev(text, 5)
  // backs up to byte 3, but next from 3 is 4 rather than 5, so it returns 4.
  const size_t stops[] = {0, 1, 3, 4, 5, 6};
  for (size_t i = 0; i + 1 < std::size(stops); ++i) {
    EXPECT_EQ(next(text, stops[i]), stops[i + 1]);
    EXPECT_EQ(prev(text, stops[i + 1]), stops[i]);
  }
  // Both ends clamp rather than step past the text.
  EXPECT_EQ(next(text, text.size()), text.size());
  EXPECT_EQ(prev(text, 0), 0u);
}

TEST(Utf8, WhiteSpaceIsTheUnicodeProperty) {
  for (const char32_t c : {U'\t', U'\n', U'\r', U' ', U'\u0085', U'\u00A0', U'\u2003', U'\u3000'}) {
    EXPECT_TRUE(is_white_space(c)) << static_cast<uint32_t>(c);
  }
  // Zero-width and formatting characters are not white space, and neither is kInvalid.
  for (const char32_t c : {U'a', U'\u200B', U'\uFEFF', U'\u180E', kInvalid}) {
    EXPECT_FALSE(is_white_space(c)) << static_cast<uint32_t>(c);
  }
}

}  // namespace
}  // namespace varo_utf8
