#pragma once

#include <git2.h>

namespace git_client {

// libgit2's progress callbacks for a fetch or push, reporting into the calling thread's
// TransferControl and stopping the operation once a cancel was requested.
void watch_transfer(git_remote_callbacks& callbacks);

// The text of a stopped operation.
inline constexpr const char* kCancelledText = "cancelled";

}  // namespace git_client
