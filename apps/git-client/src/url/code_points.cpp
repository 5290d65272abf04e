/*
 * Converts between UTF-8 bytes and code points in both directions, with no shared state. Decoding
 * never fails, since every malformed sequence becomes U+FFFD. Encoding writes the one- to
 * four-byte form chosen by the value's size.
 */
#include "url/code_points.hpp"

namespace git_client::url::detail {

std::u32string decode_utf8_lossy(std::string_view bytes) {
  std::u32string out;
  // Each input byte yields at most one code point, so the byte count bounds the output.
  out.reserve(bytes.size());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    int needed = 0;
    char32_t cp = 0;
    // Bounds of the first continuation byte exclude overlong forms, surrogates and values above
    // U+10FFFF, so that a rejected sequence is replaced by one U+FFFD per maximal subpart.
    unsigned char lower = 0x80, upper = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      needed = 1;
      cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      needed = 2;
      cp = b0 & 0x0F;
      // E0 A0 80 is U+0800, the smallest three-byte value, so E0 followed by 80..9F would be an
      // overlong form.
      if (b0 == 0xE0) lower = 0xA0;
      if (b0 == 0xED) upper = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      needed = 3;
      cp = b0 & 0x07;
      if (b0 == 0xF0) lower = 0x90;
      if (b0 == 0xF4) upper = 0x8F;
    } else {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < needed; ++k, ++j) {
      if (j >= n) {
        ok = false;
        break;
      }
      const auto b = static_cast<unsigned char>(bytes[j]);
      if (b < lower || b > upper) {
        ok = false;
        break;
      }
      // Only the first continuation byte has the narrowed bounds; later ones accept the full
      // 80..BF range.
      lower = 0x80;
      upper = 0xBF;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (ok) {
      out.push_back(cp);
    } else {
      out.push_back(U'\uFFFD');
    }
    // On failure j stops at the offending byte, which is read again as a new lead: "E2 82 41"
    // yields U+FFFD then 'A', and a sequence cut off by the end yields one U+FFFD.
    i = j;
  }
  return out;
}

// Expects cp no larger than U+10FFFF, and the branch follows the value's bit length: U+00E9 gives
// C3 A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace git_client::url::detail
