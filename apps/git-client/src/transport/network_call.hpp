#pragma once

#include <git2.h>

#include <chrono>
#include <string>

#include "common/error.hpp"
#include "common/git_handles.hpp"
#include "smart_transport/transport_context.hpp"

namespace git_client {

// The operation limit of a transfer whose transport has no clock of its own (a repository on
// this machine): libgit2 reports progress all through a transfer and abandons it when a progress
// callback returns non-zero, which `check` does once the limit has passed.
class TransferDeadline {
 public:
  TransferDeadline();
  // 0 while time is left; otherwise sets libgit2's error and returns -1.
  int check() const noexcept;

  // Progress callbacks whose payload is a TransferDeadline.
  static int on_transfer(const git_indexer_progress*, void* payload) noexcept;
  static int on_sideband(const char*, int, void* payload) noexcept;

 private:
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::milliseconds limit_;
};

// Looks up a remote by name; libgit2's error as is.
Result<RemotePtr> lookup_remote(git_repository* repo, const std::string& name);

// Everything a fetch or push does right before going to the network: the repository's
// configuration, the program's transports registered, and that configuration entered as this
// thread's transport context for as long as the returned guard lives. A failed registration comes
// back wrapped in `context` ("git fetch origin", …) and enters nothing.
Result<TransportContextGuard> enter_network_call(git_repository* repo, const std::string& context);

}  // namespace git_client
