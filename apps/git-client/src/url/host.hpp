#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace git_client::url::detail {

struct ParsedHost {
  HostKind kind = HostKind::None;
  std::string text;  // serialised form
};

// The host parser: `input` is the host text as written (UTF-8, possibly percent-encoded).
// Non-special URLs have opaque hosts; special ones get a domain or an IP address.
std::optional<ParsedHost> parse_host(std::string_view input, bool is_opaque);

bool is_forbidden_host_code_point(char32_t c);
bool is_forbidden_domain_code_point(char32_t c);

}  // namespace git_client::url::detail
