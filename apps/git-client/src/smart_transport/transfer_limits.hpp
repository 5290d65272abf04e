#pragma once

#include <chrono>

namespace git_client {

// Time bounds of a fetch or push over git:// or to a repository on this machine, where neither
// HTTP's nor SSH's own bounds apply. Tests shorten them; the program keeps the defaults.
struct TransferLimits {
  // The whole operation, as long as an HTTP operation may take.
  std::chrono::milliseconds operation{180'000};
  // Silence of the peer within it, as long as one SSH read may wait.
  std::chrono::milliseconds inactivity{60'000};
};

// The bounds new transfers use (process-wide).
TransferLimits transfer_limits();
void set_transfer_limits(const TransferLimits& limits);

}  // namespace git_client
