#pragma once

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "common/error.hpp"
#include "ssh_transport/libssh_handles.hpp"
#include "ssh_transport/ssh_address.hpp"
#include "ssh_transport/ssh_limits.hpp"
#include "smart_transport/smart_transport.hpp"

namespace git_client {

// One authenticated SSH connection with the remote Git command running on a session channel.
// libssh runs non-blocking underneath; each read, write and the shutdown drive it on the calling
// thread until their own deadline, so nothing of the connection advances between calls.
class SshSession {
 public:
  SshSession() = default;
  SshSession(const SshSession&) = delete;
  SshSession& operator=(const SshSession&) = delete;
  // Shuts the connection down if no one did.
  ~SshSession();

  // Connects, checks the host key against `known_hosts`, authenticates through the SSH agent
  // and starts the target's command, all within `limits.connect`.
  static Result<std::shared_ptr<SshSession>> open(const SshTarget& target,
                                                  const std::filesystem::path& known_hosts,
                                                  const SshLimits& limits);

  // Up to `size` bytes of the command's standard output; 0 at its end.
  TransportResult<size_t> read(char* buffer, size_t size);
  TransportResult<void> write_all(std::string_view bytes);
  // Closes the channel and disconnects with "Git operation finished"; later calls do nothing.
  void shutdown();

 private:
  struct ExitStatus {
    int status;
  };
  struct ExitSignal {};
  struct ChannelClosed {};
  using ChannelEvent = std::variant<std::string, ExitStatus, ExitSignal, ChannelClosed>;

  Status establish(const SshTarget& target, const std::filesystem::path& known_hosts);
  Status start_command(const std::string& command);
  void install_channel_callbacks();
  // Lets libssh process the connection for at most `timeout`; false when the connection is gone.
  bool pump(std::chrono::milliseconds timeout);
  TransportResult<size_t> hand_out_pending(char* buffer, size_t size);
  void shutdown_locked();

  void record(ChannelEvent event) noexcept;
  static int on_data(ssh_session, ssh_channel, void* data, uint32_t length, int is_stderr,
                     void* self) noexcept;
  static void on_exit_status(ssh_session, ssh_channel, int status, void* self) noexcept;
  static void on_exit_signal(ssh_session, ssh_channel, const char*, int, const char*, const char*,
                             void* self) noexcept;
  static void on_close(ssh_session, ssh_channel, void* self) noexcept;

  std::mutex mutex_;
  SshLimits limits_;
  std::string command_;
  ssh::SessionPtr session_;
  ssh::EventPtr event_;
  ssh::ChannelPtr channel_;
  ssh_channel_callbacks_struct callbacks_{};
  // Channel messages in arrival order, not yet consumed by a read.
  std::deque<ChannelEvent> events_;
  std::string pending_;
  size_t pending_position_ = 0;
  bool events_lost_ = false;
  bool exec_reply_pending_ = false;
  bool channel_ended_ = false;
  bool closed_ = false;
};

}  // namespace git_client
