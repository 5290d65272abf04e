#pragma once

#include <git2/sys/transport.h>

#include <expected>
#include <span>
#include <string>

namespace git_client {

// One URL scheme served by a transport of the program's own ("https", not "https://": libgit2
// appends the separator itself).
struct TransportScheme {
  const char* scheme;
  git_transport_cb factory;
};

// The schemes the program serves itself, in registration order; every other URL goes to
// libgit2's built-in transports.
std::span<const TransportScheme> program_transport_schemes();

// Registers each scheme in order, stopping at the first failure; schemes registered before it
// stay registered. Failure carries libgit2's message for the failing registration.
std::expected<void, std::string> register_transport_schemes(
    std::span<const TransportScheme> schemes);

// Registers the program's transports the first time it is called in the process and returns
// that outcome on every call; a failed registration is never retried. Concurrent first callers
// wait for the one that runs it. Every fetch and push calls this before going to the network.
std::expected<void, std::string> register_transports();

}  // namespace git_client
