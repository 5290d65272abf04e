#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace git_client {

bool is_valid_utf8(std::string_view bytes);
// The bytes as text, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// The bytes when they are valid UTF-8, else nothing. A null pointer gives nothing.
std::optional<std::string> utf8_strict(const char* bytes);

// Surrounding white space removed, white space in the Unicode sense.
std::string_view trim_unicode(std::string_view text);

// The text as one POSIX shell word: in single quotes, each ' written as '\''.
std::string shell_single_quote(std::string_view text);
bool is_blank(std::string_view text);

}  // namespace git_client
