#include <gtest/gtest.h>

#include "diff/unicode_properties.hpp"
#include "diff/utf8_scalar.hpp"

namespace git_client {
namespace {

TEST(UnicodeProperties, ClassifiesScalarsAcrossScripts) {
  struct Case {
    char32_t c;
    bool alphabetic;
    bool alphanumeric;
    bool uppercase;
  };
  const Case cases[] = {
      {U'A', true, true, true},
      {U'z', true, true, false},
      {U'7', false, true, false},
      {U'_', false, false, false},
      {U' ', false, false, false},
      {0x00AA, true, true, false},   // feminine ordinal
      {0x00B2, false, true, false},  // superscript two: a numeral, not a letter
      {0x00C0, true, true, true},
      {0x00C9, true, true, true},     // É
      {0x00D7, false, false, false},  // multiplication sign
      {0x00E9, true, true, false},    // é
      {0x0100, true, true, true},
      {0x0101, true, true, false},    // Ā ā
      {0x01C5, true, true, false},    // titlecase Dž is not uppercase
      {0x0301, false, false, false},  // combining acute accent
      {0x0345, true, true, false},    // combining ypogegrammeni is alphabetic
      {0x03A3, true, true, true},
      {0x03C3, true, true, false},  // Σ σ
      {0x0416, true, true, true},
      {0x0436, true, true, false},     // Ж ж
      {0x0663, false, true, false},    // Arabic-Indic digit three
      {0x2160, true, true, true},      // Roman numeral one: letter number, uppercase
      {0x24B6, true, true, true},      // circled Latin capital A
      {0x4E00, true, true, false},     // CJK ideograph
      {0x1F600, false, false, false},  // emoji
      {0x1D400, true, true, true},     // mathematical bold capital A
      {0x10FFFF, false, false, false},
      {0x110000, false, false, false},
      {kInvalidScalar, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_alphabetic(c.c), c.alphabetic) << std::hex << static_cast<uint32_t>(c.c);
    EXPECT_EQ(is_alphanumeric(c.c), c.alphanumeric) << std::hex << static_cast<uint32_t>(c.c);
    EXPECT_EQ(is_uppercase(c.c), c.uppercase) << std::hex << static_cast<uint32_t>(c.c);
  }
}

TEST(Utf8Scalar, DecodesValidAndConsumesInvalidSubparts) {
  struct Case {
    std::string_view bytes;
    char32_t value;
    size_t length;
  };
  const Case cases[] = {
      {"a", U'a', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xFF", kInvalidScalar, 1},
      {"\x80", kInvalidScalar, 1},
      {"\xC0\xAF", kInvalidScalar, 1},  // overlong lead
      {"\xE2\x82", kInvalidScalar, 2},  // truncated at the end
      {"\xE2\x82"
       "a",
       kInvalidScalar, 2},                      // truncated before ASCII: the 'a' survives
      {"\xED\xA0\x80", kInvalidScalar, 1},      // surrogate
      {"\xF4\x90\x80\x80", kInvalidScalar, 1},  // above U+10FFFF
      {"\xC3\"", kInvalidScalar, 1},            // a quote is never swallowed
  };
  for (const Case& c : cases) {
    const DecodedScalar decoded = decode_scalar(c.bytes, 0);
    EXPECT_EQ(decoded.value, c.value) << c.bytes;
    EXPECT_EQ(decoded.length, c.length) << c.bytes;
  }
}

}  // namespace
}  // namespace git_client
