/*
 * Decides byte by byte whether a URL component must percent-encode a byte. It appends text with
 * those bytes written as "%" and two upper-case hex digits, and it turns such escapes back into
 * bytes. The sets are checked by stacking small character tests in a switch: Path, Userinfo and
 * Component each add tests on top of the query test, while Fragment and C0Control stand apart.
 * Decoding does not depend on any set.
 */
#include "url/percent_encoding.hpp"

#include "url/code_points.hpp"

namespace git_client::url::detail {
namespace {

bool in_fragment_extra(unsigned char b) {
  return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
}
bool in_query_extra(unsigned char b) {
  return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
}
bool in_path_extra(unsigned char b) {
  return b == '?' || b == '`' || b == '{' || b == '}';
}
bool in_userinfo_extra(unsigned char b) {
  return b == '/' || b == ':' || b == ';' || b == '=' || b == '@' || (b >= '[' && b <= '^') ||
         b == '|';
}
bool in_component_extra(unsigned char b) {
  return (b >= '$' && b <= '&') || b == '+' || b == ',';
}

constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

bool in_encode_set(unsigned char b, EncodeSet set) {
  // Control bytes, DEL and every byte from 0x80 up (each byte of a multi-byte UTF-8 sequence) are
  // encoded whatever the set.
  if (b < 0x20 || b > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return in_fragment_extra(b);
    case EncodeSet::Query:
      return in_query_extra(b);
    case EncodeSet::SpecialQuery:
      return in_query_extra(b) || b == '\'';
    case EncodeSet::Path:
      return in_query_extra(b) || in_path_extra(b);
    case EncodeSet::Userinfo:
      return in_query_extra(b) || in_path_extra(b) || in_userinfo_extra(b);
    case EncodeSet::Component:
      return in_query_extra(b) || in_path_extra(b) || in_userinfo_extra(b) || in_component_extra(b);
  }
  // Reached only for a value outside the enumerators; such a set encodes every byte.
  return true;
}

void append_percent_encoded(std::string& out, std::string_view utf8, EncodeSet set) {
  for (const char ch : utf8) {
    const auto b = static_cast<unsigned char>(ch);
    if (in_encode_set(b, set)) {
      out.push_back('%');
      // Example: 0xC3 gives kHex[12] = 'C' and kHex[3] = '3', so "%C3".
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
}

void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set) {
  if (code_point < 0x80) {
    const char ascii = static_cast<char>(code_point);
    append_percent_encoded(out, std::string_view(&ascii, 1), set);
    return;
  }
  // A code point from 0x80 up is first written as its bytes and then sent through the byte
  // overload; those bytes are all 0x80 or more, so they are always encoded.
  std::string bytes;
  varo_utf8::append(bytes, code_point);
  append_percent_encoded(out, bytes, set);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" without two hex digits after it, as in "%Z1" or a trailing "%4", is copied as text.
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex_digit(text[i + 1]) &&
        is_ascii_hex_digit(text[i + 2])) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace git_client::url::detail
