#pragma once

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client {

// Gives back the calling thread's previous context when destroyed and releases the configuration
// its own entry installed. Nested entries on one thread unwind in order.
class TransportContextGuard {
 public:
  TransportContextGuard(TransportContextGuard&& other) noexcept;
  TransportContextGuard& operator=(TransportContextGuard&&) = delete;
  TransportContextGuard(const TransportContextGuard&) = delete;
  TransportContextGuard& operator=(const TransportContextGuard&) = delete;
  ~TransportContextGuard();

 private:
  friend class TransportContext;
  explicit TransportContextGuard(ConfigPtr previous) : previous_(std::move(previous)) {}

  ConfigPtr previous_;
  bool active_ = true;
};

// The repository configuration of the network operation running on this thread. libgit2 hands a
// transport factory only the remote, so the configuration travels beside it on the thread.
class TransportContext {
 public:
  // Puts `config` into the calling thread's slot; the guard keeps what the slot held before.
  [[nodiscard]] static TransportContextGuard enter(ConfigPtr config);

  // A snapshot of the slot's configuration, owned by the caller; the slot keeps its object.
  static Result<ConfigPtr> current_config();
};

}  // namespace git_client
