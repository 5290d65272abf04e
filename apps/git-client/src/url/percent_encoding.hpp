#pragma once

#include <string>
#include <string_view>

namespace git_client::url::detail {

// The encode sets nest: each one encodes everything the one before it encodes, and more.
enum class EncodeSet {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
};

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends the UTF-8 bytes of `code_point`, percent-encoding those the set names.
void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set);
// Appends UTF-8 text, percent-encoding the bytes the set names.
void append_percent_encoded(std::string& out, std::string_view utf8, EncodeSet set);

// Every "%" followed by two hexadecimal digits becomes that byte; anything else stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace git_client::url::detail
