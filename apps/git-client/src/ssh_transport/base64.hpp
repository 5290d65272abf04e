#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace git_client::ssh {

// Standard base64 with "=" padding, as OpenSSH writes key blobs and hashed host names. Nothing
// for any other character, a bad length or bits left over.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace git_client::ssh
