#pragma once

#include <algorithm>
#include <string_view>

namespace git_client {

// A typed search's case folding: ASCII letters only, so that any byte sequence can be searched
// and a match never splits a UTF-8 sequence differently from the text's own.
inline char fold_ascii_case(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `needle` occurs in `text`, ignoring ASCII case; an empty needle occurs everywhere.
inline bool contains_ignoring_case(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  return !std::ranges::search(text, needle, [](char a, char b) {
            return fold_ascii_case(a) == fold_ascii_case(b);
          }).empty();
}

// Whether `text` starts with `prefix`, ignoring ASCII case.
inline bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         contains_ignoring_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace git_client
