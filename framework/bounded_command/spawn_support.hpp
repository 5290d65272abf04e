#pragma once

// The parts a one-shot run and a long-running process share: descriptors, the child in its own
// process group, SIGPIPE blocking and the spawn itself. Internal to bounded_command.

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bounded_command/bounded_command.hpp"

namespace bounded_command::detail {

using Clock = std::chrono::steady_clock;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int* receive() { return &fd_; }

 private:
  int fd_ = -1;
};

struct PipePair {
  Fd read_end;
  Fd write_end;
  bool make();
};

// A started child in its own process group. Unless it has been reaped, the destructor kills the
// group and reaps the child, so that no path out of a run leaves a process behind.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(Child&& other) noexcept : pid_(other.pid_), reaped_(other.reaped_) { other.reaped_ = true; }
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (!reaped_) kill_and_reap();
  }

  void kill_and_reap();
  // Waits for the child to exit until `deadline`. Returns the wait status, or nothing on time-out.
  std::optional<int> wait_until(Clock::time_point deadline);

 private:
  pid_t pid_;
  bool reaped_ = false;
};

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end the whole program.
// The signal is blocked on this thread while the object lives, and one that became pending
// meanwhile is taken off again before the old mask returns.
class SigpipeBlock {
 public:
  SigpipeBlock();
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;
  ~SigpipeBlock();

 private:
  sigset_t old_mask_;
  bool was_pending_ = false;
};

std::unexpected<Failure> failure(FailureKind kind, std::string message);
int exit_status_of(int wait_status);
int poll_timeout_ms(Clock::time_point deadline);
Clock::time_point deadline_after(Clock::duration time_left);

// Checks the program name and arguments for a spawn; the failure a run reports otherwise.
std::expected<void, Failure> check_command(const std::string& program,
                                           const std::vector<std::string>& arguments);

using Environment = std::vector<std::pair<std::string, std::string>>;

// Starts `program` in its own process group with `stdin_fd` and `stdout_fd` as its standard
// input and output, `stderr_fd` (when not -1, else /dev/null) as its standard error, default
// signal dispositions, an empty signal mask, this process's environment with `environment` set
// on top and, unless empty, `working_directory` as its current folder.
std::expected<pid_t, Failure> spawn(const std::string& program,
                                    const std::vector<std::string>& arguments, int stdin_fd,
                                    int stdout_fd, const std::string& working_directory,
                                    int stderr_fd = -1, const Environment& environment = {});

}  // namespace bounded_command::detail
