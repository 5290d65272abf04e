#pragma once

#include <optional>
#include <string>

#include "common/error.hpp"

namespace git_client {

// Fetches the chosen remote (see choose_remote) with its configured refspecs into the
// repository at or above `path`; returns the chosen remote's name.
// Network and transport failures: "git fetch {remote}" wrapping the cause.
Result<std::string> fetch_remote(const std::string& path,
                                 const std::optional<std::string>& requested_remote);

}  // namespace git_client
