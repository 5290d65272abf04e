#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The one UTF-8 decoder and the one Unicode white space table, for the UI layer and the program
// alike. Valid means well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
namespace varo_utf8 {

// A value no scalar can have: marks bytes that are not valid UTF-8.
inline constexpr char32_t kInvalid = 0xFFFFFFFF;
inline constexpr char32_t kReplacement = U'\uFFFD';

struct Decoded {
  char32_t value;      // kInvalid for an invalid sequence
  std::size_t length;  // bytes consumed, at least 1
};

// How much an invalid sequence consumes. Text decoders take its maximal invalid subpart, as
// browsers and common decoders do, so the ASCII bytes after it are never swallowed; caret
// stepping counts each invalid byte as one character of its own.
enum class Resync { MaximalSubpart, EachByte };

// Decodes the scalar value starting at `text[pos]` (pos < text.size()).
inline Decoded decode(std::string_view text, std::size_t pos,
                      Resync resync = Resync::MaximalSubpart) {
  const auto b0 = static_cast<std::uint8_t>(text[pos]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t need;
  char32_t value;
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {kInvalid, 1};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    const auto invalid = Decoded{kInvalid, resync == Resync::EachByte ? 1 : k};
    if (pos + k >= text.size()) return invalid;
    const auto b = static_cast<std::uint8_t>(text[pos + k]);
    if (b < lo || b > hi) return invalid;
    lo = 0x80;
    hi = 0xBF;
    value = (value << 6) | (b & 0x3F);
  }
  return {value, need + 1};
}

inline bool valid(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Decoded d = decode(bytes, pos);
    if (d.value == kInvalid) return false;
    pos += d.length;
  }
  return true;
}

inline void append(std::string& out, char32_t c) {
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
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The bytes as text, each maximal invalid subpart replaced by U+FFFD.
inline std::string lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Decoded d = decode(bytes, pos);
    if (d.value == kInvalid) {
      out.append("\xEF\xBF\xBD");
    } else {
      out.append(bytes.substr(pos, d.length));
    }
    pos += d.length;
  }
  return out;
}

// The code points of the bytes, each maximal invalid subpart becoming U+FFFD.
inline std::u32string lossy_code_points(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Decoded d = decode(bytes, pos);
    out.push_back(d.value == kInvalid ? kReplacement : d.value);
    pos += d.length;
  }
  return out;
}

// The code points of the bytes; nothing when they are not valid UTF-8.
inline std::optional<std::vector<char32_t>> strict_code_points(std::string_view bytes) {
  std::vector<char32_t> out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Decoded d = decode(bytes, pos);
    if (d.value == kInvalid) return std::nullopt;
    out.push_back(d.value);
    pos += d.length;
  }
  return out;
}

// Byte offset of the character after the one starting at `pos` (text.size() at the end); an
// invalid byte is a character of its own.
inline std::size_t next(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  return pos + decode(text, pos, Resync::EachByte).length;
}

// Byte offset of the character before `pos` (0 at the start).
inline std::size_t prev(std::string_view text, std::size_t pos) {
  if (pos == 0) return 0;
  if (pos > text.size()) return text.size();
  // Step back over at most three continuation bytes, then confirm the sequence really ends here.
  std::size_t start = pos - 1;
  std::size_t back = 0;
  while (start > 0 && back < 3 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) {
    --start;
    ++back;
  }
  if (next(text, start) == pos) return start;
  return pos - 1;
}

// White space in the Unicode sense (the White_Space property).
inline bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace varo_utf8
