/*
 * Steps, decodes, encodes and validates UTF-8 at byte positions. Every routine rests on
 * sequence_length, which returns the length of a well-formed sequence at a position or 0. When
 * that is 0, next and prev move a single byte and decode yields U+FFFD, so a caret never stalls on
 * broken text.
 */
#include "utf8.hpp"

namespace varo_ui::utf8 {

namespace {

// Continuation bytes have the bit pattern 10xxxxxx.
bool continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Length of a well-formed sequence starting at pos, or 0.
std::size_t sequence_length(std::string_view text, std::size_t pos) {
  // Reads text[pos] unchecked, so pos must be below text.size(); next and decode check that first,
  // and valid only calls it inside the string.
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t len = 0;
  if (lead < 0x80) return 1;
  // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and leads from 0xF5 up would
  // exceed U+10FFFF, so both fall to the final return 0.
  if (lead >= 0xC2 && lead <= 0xDF)
    len = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    len = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    len = 4;
  else
    return 0;
  // A sequence cut off by the end of the text is invalid, not read past the end.
  if (pos + len > text.size()) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if (!continuation(static_cast<unsigned char>(text[pos + i]))) return 0;
  }
  // Only the second byte decides these four cases. len is at least 2 here, so it exists.
  const auto second = static_cast<unsigned char>(text[pos + 1]);
  if (lead == 0xE0 && second < 0xA0) return 0;  // overlong
  if (lead == 0xED && second > 0x9F) return 0;  // surrogates
  if (lead == 0xF0 && second < 0x90) return 0;  // overlong
  if (lead == 0xF4 && second > 0x8F) return 0;  // beyond U+10FFFF
  return len;
}

}  // namespace

// Positions at or past the end clamp to text.size(). For "\xC3\xA9" at 0 the result is 2, while a
// lone 0xA9 at 0 gives 1.
std::size_t next(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  const std::size_t len = sequence_length(text, pos);
  return pos + (len == 0 ? 1 : len);
}

std::size_t prev(std::string_view text, std::size_t pos) {
  if (pos == 0) return 0;
  if (pos > text.size()) return text.size();
  // Step back over at most three continuation bytes, then confirm the sequence really ends here.
  std::size_t start = pos - 1;
  std::size_t back = 0;
  while (start > 0 && back < 3 && continuation(static_cast<unsigned char>(text[start]))) {
    --start;
    ++back;
  }
  // The walk may stop on a lead whose sequence does not end at pos, for example stray continuation
  // bytes. Then only one byte is stepped back, matching next's byte-at-a-time handling. For
  // "\xC3\xA9" with pos 2, start walks to 0, next(0) is 2, and 0 is returned.
  if (next(text, start) == pos) return start;
  return pos - 1;
}

char32_t decode(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  const std::size_t len = sequence_length(text, pos);
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (len == 0) return U'\uFFFD';
  if (len == 1) return lead;
  // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  char32_t c = lead & (0xFF >> (len + 1));
  for (std::size_t i = 1; i < len; ++i)
    c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  return c;
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Any value from 0x10000 up takes the four-byte form; no range check is made here.
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// An empty string passes, and any byte that starts no well-formed sequence fails the whole text.
bool valid(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = sequence_length(text, pos);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

}  // namespace varo_ui::utf8
