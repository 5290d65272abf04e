/*
 * Turns a URL's host text into a ParsedHost along one of three routes, and any failure on the way
 * yields nothing. Bracketed text is parsed and re-serialised as IPv6, and opaque hosts are checked
 * and percent-encoded. All other text is percent-decoded, mapped to ASCII through domain_to_ascii
 * and checked for forbidden code points. It then becomes an IPv4 address when its last label is
 * numeric, and a domain otherwise.
 */
#include "url/host.hpp"

#include "url/code_points.hpp"
#include "url/idna.hpp"
#include "url/ip_address.hpp"
#include "url/percent_encoding.hpp"

namespace git_client::url::detail {

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char32_t c) {
  // Adds C0 controls, '%' and DEL to the host set; these are checked only after decoding and
  // mapping, so "%41" is allowed but a decoded control is not.
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::optional<ParsedHost> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return ParsedHost{HostKind::Ipv6, "[" + serialize_ipv6(*address) + "]"};
  }
  if (is_opaque) {
    for (const char ch : input) {
      // The unsigned char cast makes non-ASCII bytes values above 0x7F, which pass this check and
      // are left to the encoding step.
      if (is_forbidden_host_code_point(static_cast<unsigned char>(ch))) return std::nullopt;
    }
    // "foo:///x" has the empty host, not an opaque one that happens to be empty.
    if (input.empty()) return ParsedHost{HostKind::Empty, {}};
    ParsedHost host{HostKind::Opaque, {}};
    append_percent_encoded(host.text, input, EncodeSet::C0Control);
    return host;
  }
  const std::u32string domain = varo_utf8::lossy_code_points(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  for (const char ch : *ascii) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(ch))) return std::nullopt;
  }
  // "example.1" ends in a number and must then be a valid IPv4 address or the host fails, while
  // "example.com" stays a domain.
  if (ends_in_a_number(*ascii)) {
    const auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    return ParsedHost{HostKind::Ipv4, serialize_ipv4(*address)};
  }
  return ParsedHost{HostKind::Domain, std::move(*ascii)};
}

}  // namespace git_client::url::detail
