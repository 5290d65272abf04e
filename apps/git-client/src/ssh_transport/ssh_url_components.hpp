#pragma once

#include <optional>
#include <string_view>

#include "ssh_transport/ssh_address.hpp"

namespace git_client {

// Splits an address in URL form with the WHATWG URL parser; nothing when it is not a valid URL.
std::optional<SshUrlComponents> split_ssh_url(std::string_view address);

}  // namespace git_client
