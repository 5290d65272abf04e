/*
 * Keeps the process-wide SSH time bounds in one mutex-guarded value, which is always read and
 * replaced whole.
 */
#include "ssh_transport/ssh_limits.hpp"

#include <mutex>

namespace git_client {
namespace {

std::mutex limits_mutex;
SshLimits current_limits;

}  // namespace

SshLimits ssh_limits() {
  std::lock_guard lock(limits_mutex);
  return current_limits;
}

void set_ssh_limits(const SshLimits& limits) {
  std::lock_guard lock(limits_mutex);
  current_limits = limits;
}

}  // namespace git_client
