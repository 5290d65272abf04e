#pragma once

#include <string>

#include "smart_transport/smart_transport.hpp"

namespace git_client::http {

// One of the transport's own failures: no libgit2 class, code -1.
inline std::unexpected<TransportError> own_error(std::string message) {
  return std::unexpected(TransportError{std::move(message), 0, -1});
}

// The failure of a libgit2 call that returned `code`, with libgit2's message and class.
TransportError libgit2_error(int code);

}  // namespace git_client::http
