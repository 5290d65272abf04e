#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace git_client::url::detail {

// The IPv4 parser of the URL Standard: one to four dot-separated numbers, each decimal, octal
// ("0" prefix) or hexadecimal ("0x" prefix); the last number fills the remaining bytes.
std::optional<std::uint32_t> parse_ipv4(std::string_view text);
std::string serialize_ipv4(std::uint32_t address);
// Whether the last label is a number, which makes the host an IPv4 address (or a failure).
bool ends_in_a_number(std::string_view domain);

using Ipv6Address = std::array<std::uint16_t, 8>;
// Text between the brackets, with at most one "::" and an optional dotted IPv4 tail.
std::optional<Ipv6Address> parse_ipv6(std::string_view text);
// Lower-case hexadecimal, the first longest run of two or more zero pieces compressed; no
// brackets.
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace git_client::url::detail
