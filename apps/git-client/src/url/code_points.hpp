/*
 * ASCII-only character tests and conversions on code points; any code point outside ASCII fails
 * every test and passes through ascii_lower unchanged.
 */
#pragma once

#include "unicode/utf8.hpp"

namespace git_client::url::detail {

inline bool is_ascii_digit(char32_t c) {
  return c >= '0' && c <= '9';
}
inline bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool is_ascii_alpha(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_ascii_alphanumeric(char32_t c) {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}
inline char32_t ascii_lower(char32_t c) {
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}
// Callers check is_ascii_hex_digit first: 'F' lowers to 'f' and gives 15, but any other code point
// gives a meaningless value.
inline int hex_value(char32_t c) {
  if (is_ascii_digit(c)) return int(c - '0');
  return int(ascii_lower(c) - 'a') + 10;
}

}  // namespace git_client::url::detail
