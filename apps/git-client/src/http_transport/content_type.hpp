#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace git_client::http {

// A smart-HTTP response must name exactly the expected media type: the header text (visible
// ASCII only) up to its first ";" must equal `expected`, with nothing trimmed and the same case.
bool is_expected_content_type(const std::optional<std::string>& header, std::string_view expected);

}  // namespace git_client::http
