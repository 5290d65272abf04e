/*
 * Stores one configuration per thread in a thread_local slot. enter swaps the new configuration in
 * and gives the old one to a guard, whose destructor swaps it back and releases the entered one.
 * current_config hands out snapshots and leaves the slot's object in place.
 */
#include "smart_transport/transport_context.hpp"

#include <utility>

namespace git_client {
namespace {

ConfigPtr& thread_slot() {
  thread_local ConfigPtr slot;
  return slot;
}

}  // namespace

TransportContextGuard::TransportContextGuard(TransportContextGuard&& other) noexcept
    : previous_(std::move(other.previous_)), active_(std::exchange(other.active_, false)) {}

TransportContextGuard::~TransportContextGuard() {
  if (!active_) return;
  // The swap hands the configuration entered by this guard to `previous_`, which releases it.
  std::swap(thread_slot(), previous_);
}

TransportContextGuard TransportContext::enter(ConfigPtr config) {
  ConfigPtr previous = std::exchange(thread_slot(), std::move(config));
  return TransportContextGuard(std::move(previous));
}

Result<ConfigPtr> TransportContext::current_config() {
  ConfigPtr& slot = thread_slot();
  if (!slot) return fail("network operation has no repository context");
  git_config* snapshot = nullptr;
  // A libgit2 failure returns its code and error through fail_git.
  if (int rc = git_config_snapshot(&snapshot, slot.get()); rc < 0) return fail_git(rc);
  return ConfigPtr(snapshot);
}

}  // namespace git_client
