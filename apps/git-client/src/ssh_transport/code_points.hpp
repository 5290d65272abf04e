#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace git_client::ssh {

// The Unicode code points of UTF-8 text; nothing when the bytes are not valid UTF-8.
std::optional<std::vector<char32_t>> decode_utf8(std::string_view text);

// C0 controls, DEL and C1 controls.
bool is_control_code_point(char32_t c);

// White space in the Unicode sense (the White_Space property).
bool is_white_space_code_point(char32_t c);

}  // namespace git_client::ssh
