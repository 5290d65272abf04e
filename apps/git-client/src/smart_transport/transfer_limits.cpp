/*
 * Keeps the process-wide time bounds behind one mutex, so readers always copy a whole value.
 */
#include "smart_transport/transfer_limits.hpp"

#include <mutex>

namespace git_client {
namespace {

std::mutex limits_mutex;
TransferLimits current_limits;

}  // namespace

TransferLimits transfer_limits() {
  std::lock_guard lock(limits_mutex);
  return current_limits;
}

void set_transfer_limits(const TransferLimits& limits) {
  std::lock_guard lock(limits_mutex);
  current_limits = limits;
}

}  // namespace git_client
