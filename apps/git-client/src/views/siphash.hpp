#pragma once

#include <cstdint>
#include <string_view>

namespace git_client {

// SipHash-1-3 (one compression round, three finalisation rounds) with a zero key: a stable hash
// whose values never change between runs or builds, so a person keeps their avatar colour.
std::uint64_t siphash13(std::string_view bytes);

}  // namespace git_client
