#include "common/background_thread.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace git_client {

namespace {

// The niceness `nice` gives a command by default: a tenth of the processor against a busy window.
constexpr int kBackgroundNiceness = 10;

}  // namespace

void become_background_thread(const char* name) {
  pthread_setname_np(pthread_self(), name);
  // On Linux a thread's own id selects only that thread. Raising one's niceness needs no
  // privilege; should it fail all the same, the thread merely keeps the window's priority.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNiceness);
}

}  // namespace git_client
