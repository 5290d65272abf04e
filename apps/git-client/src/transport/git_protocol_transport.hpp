#pragma once

#include <git2.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "smart_transport/smart_transport.hpp"
#include "smart_transport/transfer_limits.hpp"

namespace git_client {

// Where a git:// URL points.
struct GitProtocolAddress {
  std::string host;            // without IPv6 brackets
  std::string port;            // "9418" when the URL names none
  std::string path;            // as sent to the server: "/repo.git", or "~user/repo.git"
  std::string host_parameter;  // "host=" and the host (and port) as written in the URL
};

// Splits "git://host[:port]/path". Refuses what cannot be sent in a request packet (control
// characters) and URLs without host or path.
TransportResult<GitProtocolAddress> parse_git_protocol_url(const std::string& url);

// Git's own protocol over TCP (git daemon), within the operation and inactivity limits: libgit2's
// built-in one blocks in the kernel for as long as a silent server keeps the connection open.
class GitProtocolTransport : public SmartTransport {
 public:
  explicit GitProtocolTransport(TransferLimits limits);

  TransportResult<std::unique_ptr<SmartStream>> action(const std::string& url,
                                                       SmartService service) override;
  TransportResult<void> close() override;

 private:
  TransferLimits limits_;
  std::chrono::steady_clock::time_point deadline_;
};

// libgit2's transport callback for "git://" URLs.
int git_protocol_transport_factory(git_transport** out, git_remote* owner, void* param) noexcept;

}  // namespace git_client
