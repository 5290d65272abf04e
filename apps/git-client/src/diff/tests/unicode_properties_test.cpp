#include <gtest/gtest.h>

#include "diff/unicode_properties.hpp"
#include "unicode/utf8.hpp"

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
      {varo_utf8::kInvalid, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_alphabetic(c.c), c.alphabetic) << std::hex << static_cast<uint32_t>(c.c);
    EXPECT_EQ(is_alphanumeric(c.c), c.alphanumeric) << std::hex << static_cast<uint32_t>(c.c);
    EXPECT_EQ(is_uppercase(c.c), c.uppercase) << std::hex << static_cast<uint32_t>(c.c);
  }
}

}  // namespace
}  // namespace git_client
