#pragma once

#include <cstddef>
#include <string_view>

#include "unicode/utf8.hpp"

// UTF-8 stepping for carets and eliding; invalid bytes count as one character each.
namespace varo_ui::utf8 {

using varo_utf8::append;
using varo_utf8::next;
using varo_utf8::prev;
using varo_utf8::valid;

// Decodes the character at `pos`; U+FFFD for an invalid byte, 0 at the end.
inline char32_t decode(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  const varo_utf8::Decoded d = varo_utf8::decode(text, pos, varo_utf8::Resync::EachByte);
  return d.value == varo_utf8::kInvalid ? varo_utf8::kReplacement : d.value;
}

}  // namespace varo_ui::utf8
