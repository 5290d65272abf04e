#pragma once

#include <git2.h>

#include <string>

#include "common/error.hpp"
#include "common/git_handles.hpp"
#include "transport/smart/transport_context.hpp"

namespace git_client {

// Looks up a remote by name; libgit2's error as is.
Result<RemotePtr> lookup_remote(git_repository* repo, const std::string& name);

// Everything a fetch or push does right before going to the network: the repository's
// configuration, the program's transports registered, and that configuration entered as this
// thread's transport context for as long as the returned guard lives. A failed registration comes
// back wrapped in `context` ("git fetch origin", …) and enters nothing.
Result<TransportContextGuard> enter_network_call(git_repository* repo, const std::string& context);

}  // namespace git_client
