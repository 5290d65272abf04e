#pragma once

#include <chrono>

namespace git_client {

// Time bounds of an SSH connection. Tests shorten them; the program keeps the defaults.
struct SshLimits {
  // Name resolution, TCP, handshake, host key check, authentication, channel and exec together.
  std::chrono::milliseconds connect{30'000};
  // One blocking read or write.
  std::chrono::milliseconds io{60'000};
  // Closing the channel and disconnecting.
  std::chrono::milliseconds shutdown{2'000};
};

// The bounds new SSH transports use (process-wide).
SshLimits ssh_limits();
void set_ssh_limits(const SshLimits& limits);

}  // namespace git_client
