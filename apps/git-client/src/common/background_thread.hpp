#pragma once

namespace git_client {

// Names the calling thread (as top and debuggers show it) and lowers its priority below the
// window's: on a busy processor a frame runs first and repository work takes the time left over.
void become_background_thread(const char* name);

}  // namespace git_client
