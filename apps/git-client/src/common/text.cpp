#include "text.hpp"

#include <cstdint>

namespace git_client {
namespace {

// Decodes one UTF-8 sequence at `s[i]`. Returns its length, or the length of the maximal
// invalid subpart (at least 1) with `valid` false, so replacement matches common decoders.
size_t decode_one(std::string_view s, size_t i, bool& valid, char32_t& cp) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  valid = false;
  if (b0 < 0x80) {
    valid = true;
    cp = b0;
    return 1;
  }
  size_t need;
  uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return k;
    const auto b = static_cast<uint8_t>(s[i + k]);
    if (b < lo || b > hi) return k;
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  valid = true;
  return need + 1;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    bool valid;
    char32_t cp;
    i += decode_one(bytes, i, valid, cp);
    if (!valid) return false;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    bool valid;
    char32_t cp;
    const size_t n = decode_one(bytes, i, valid, cp);
    if (valid) {
      out.append(bytes.substr(i, n));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i += n;
  }
  return out;
}

std::optional<std::string> utf8_strict(const char* bytes) {
  if (bytes == nullptr) return std::nullopt;
  std::string_view view(bytes);
  if (!is_valid_utf8(view)) return std::nullopt;
  return std::string(view);
}

std::string_view trim_unicode(std::string_view text) {
  // Walk forward over leading space, then backward over trailing space by decoding from the
  // front (UTF-8 cannot be decoded backwards safely when it may be invalid).
  size_t begin = 0, end = 0;
  bool seen_non_space = false;
  for (size_t i = 0; i < text.size();) {
    bool valid;
    char32_t cp = 0;
    const size_t n = decode_one(text, i, valid, cp);
    const bool space = valid && is_unicode_space(cp);
    if (!space) {
      if (!seen_non_space) begin = i;
      seen_non_space = true;
      end = i + n;
    }
    i += n;
  }
  if (!seen_non_space) return text.substr(0, 0);
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trim_unicode(text).empty(); }

std::string shell_single_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  out += "'";
  return out;
}

}  // namespace git_client
