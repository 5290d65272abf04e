#pragma once

#include <git2.h>
#include <git2/sys/transport.h>

#include <memory>

#include "common/error.hpp"
#include "smart_transport/smart_transport.hpp"

namespace git_client {

// How libgit2 drives the transport: one request and response per stream (HTTP), or one stream
// carrying the whole conversation (SSH).
enum class SmartMode { Stateless, Stateful };

// The libgit2 transport around a factory-made `transport`, as a transport factory hands it back
// to libgit2. Returns 0, or libgit2's code with its error state set.
int make_smart_transport(git_transport** out, git_remote* owner,
                         std::unique_ptr<SmartTransport> transport, SmartMode mode);

// Leaves `error` in libgit2's error state and returns its code, so that the fetch or push that
// asked for the transport fails with that message.
int report_transport_error(const TransportError& error);

// A program error as a transport error: its outermost text, class 0 and code -1.
TransportError transport_error_from(const Error& error);

}  // namespace git_client
