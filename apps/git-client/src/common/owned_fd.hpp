/*
 * Holds one descriptor at a time and closes it on reset, on destruction or when a move assignment
 * replaces it. A moved-from or reset owner holds -1, so no descriptor is closed twice.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace git_client {

// A file descriptor closed with its owner; negative holds none.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  // Self-assignment is skipped, since reset would close the descriptor being kept.
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace git_client
