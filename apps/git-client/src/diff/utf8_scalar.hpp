#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace git_client {

// A value no scalar can have: marks bytes that are not valid UTF-8.
inline constexpr char32_t kInvalidScalar = 0xFFFFFFFF;

struct DecodedScalar {
  char32_t value;  // kInvalidScalar for an invalid sequence
  size_t length;   // bytes consumed, at least 1
};

// Decodes the scalar value starting at `text[i]` (i < size). An invalid sequence consumes its
// maximal invalid subpart, so ASCII bytes after it are never swallowed.
inline DecodedScalar decode_scalar(std::string_view text, size_t i) {
  const auto b0 = static_cast<uint8_t>(text[i]);
  if (b0 < 0x80) return {b0, 1};
  size_t need;
  char32_t value;
  uint8_t lo = 0x80, hi = 0xBF;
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
    return {kInvalidScalar, 1};
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= text.size()) return {kInvalidScalar, k};
    const auto b = static_cast<uint8_t>(text[i + k]);
    if (b < lo || b > hi) return {kInvalidScalar, k};
    lo = 0x80;
    hi = 0xBF;
    value = (value << 6) | (b & 0x3F);
  }
  return {value, need + 1};
}

}  // namespace git_client
