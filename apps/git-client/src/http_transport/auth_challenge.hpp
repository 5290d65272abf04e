#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace git_client::http {

// Splits one WWW-Authenticate value at the commas that lie outside double quotes (a backslash
// inside quotes escapes the next character).
std::vector<std::string_view> split_challenge_pieces(std::string_view value);

// True when some piece of the value starts with the scheme "basic" (any letter case) and its
// second word, if any, does not begin with "=" (which would make "basic" a parameter name).
bool offers_basic_auth(std::string_view www_authenticate_value);
bool any_offers_basic_auth(const std::vector<std::string>& www_authenticate_values);

}  // namespace git_client::http
