#pragma once

#include <git2.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/error.hpp"
#include "ssh_transport/ssh_limits.hpp"
#include "ssh_transport/ssh_session.hpp"
#include "smart_transport/smart_transport.hpp"

namespace git_client {

// The Git smart protocol over an SSH exec channel: host keys only from ~/.ssh/known_hosts,
// authentication only through the user's SSH agent, no external ssh program.
class SshTransport : public SmartTransport {
 public:
  SshTransport(std::optional<std::string> configured_username, SshLimits limits);
  ~SshTransport() override;

  TransportResult<std::unique_ptr<SmartStream>> action(const std::string& url,
                                                       SmartService service) override;
  TransportResult<void> close() override;

 private:
  std::optional<std::string> configured_username_;
  SshLimits limits_;
  std::mutex slot_mutex_;
  std::shared_ptr<SshSession> session_;
};

// The stream libgit2 reads and writes; shares the session with the transport.
class SshStream : public SmartStream {
 public:
  explicit SshStream(std::shared_ptr<SshSession> session) : session_(std::move(session)) {}
  TransportResult<size_t> read(char* buffer, size_t size) override;
  TransportResult<void> write_all(std::string_view bytes) override;

 private:
  std::shared_ptr<SshSession> session_;
};

// ~/.ssh/known_hosts of the current user: HOME, else the home directory of the user database.
Result<std::filesystem::path> known_hosts_path();

// libgit2's transport callback for "ssh", "git+ssh", "ssh+git" and scp-like addresses. Reads its
// settings from the thread's transport context and refuses custom SSH commands.
int ssh_transport_factory(git_transport** out, git_remote* owner, void* param) noexcept;

}  // namespace git_client
