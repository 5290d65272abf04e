#include "text.hpp"

#include "unicode/utf8.hpp"

namespace git_client {

bool is_valid_utf8(std::string_view bytes) {
  return varo_utf8::valid(bytes);
}

std::string utf8_lossy(std::string_view bytes) {
  return varo_utf8::lossy(bytes);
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
    const varo_utf8::Decoded d = varo_utf8::decode(text, i);
    const size_t n = d.length;
    const bool space = varo_utf8::is_white_space(d.value);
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

bool is_blank(std::string_view text) {
  return trim_unicode(text).empty();
}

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
