#include "bounded_command/bounded_command.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

extern char** environ;

namespace bounded_command {
namespace {

using Clock = std::chrono::steady_clock;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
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
  bool make() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    *read_end.receive() = fds[0];
    *write_end.receive() = fds[1];
    return true;
  }
};

class SpawnActions {
 public:
  SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = posix_spawnattr_init(&attr_) == 0; }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() {
    if (ok_) posix_spawnattr_destroy(&attr_);
  }
  bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
  bool ok_ = false;
};

// A started child in its own process group. Unless it has been reaped, the destructor kills the
// group and reaps the child, so that no path out of `run` leaves a process behind.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (!reaped_) kill_and_reap();
  }

  void kill_and_reap() {
    if (reaped_) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }

  // Waits for the child to exit until `deadline`. Returns the wait status, or nothing on time-out.
  std::optional<int> wait_until(Clock::time_point deadline) {
    Fd pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)));
    for (;;) {
      int status = 0;
      pid_t got = waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        reaped_ = true;
        return status;
      }
      if (got < 0 && errno != EINTR) {
        reaped_ = true;  // nothing left to reap
        return std::nullopt;
      }
      auto now = Clock::now();
      if (now >= deadline) return std::nullopt;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
      if (pidfd.open()) {
        pollfd p{pidfd.get(), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left + 1, 1000)));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left + 1, 10)));
      }
    }
  }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end the whole program.
// The signal is blocked on this thread while the run lasts, and one that became pending meanwhile
// is taken off again before the old mask returns.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigset_t pipe_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask_);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;
  ~SigpipeBlock() {
    if (!was_pending_) {
      sigset_t pipe_set;
      sigemptyset(&pipe_set);
      sigaddset(&pipe_set, SIGPIPE);
      timespec zero{0, 0};
      while (sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }

 private:
  sigset_t old_mask_;
  bool was_pending_ = false;
};

std::unexpected<Failure> failure(FailureKind kind, std::string message) {
  return std::unexpected(Failure{kind, std::move(message)});
}

int exit_status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return 255;
}

int poll_timeout_ms(Clock::time_point deadline) {
  auto now = Clock::now();
  if (now >= deadline) return 0;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
  return static_cast<int>(std::min<long long>(left, 60'000));
}

Clock::time_point deadline_after(Clock::duration time_left) {
  auto now = Clock::now();
  if (time_left > Clock::time_point::max() - now) return Clock::time_point::max();
  return now + time_left;
}

}  // namespace

std::expected<Finished, Failure> run(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     std::string_view input, size_t output_limit,
                                     Clock::duration time_left) {
  if (time_left <= Clock::duration::zero()) return failure(FailureKind::TimedOut, "no time left");
  if (program.empty() || program.find('\0') != std::string::npos) {
    return failure(FailureKind::NotFound, "empty or invalid program name");
  }
  for (const auto& a : arguments) {
    if (a.find('\0') != std::string::npos) {
      return failure(FailureKind::StartFailed, "argument contains a NUL character");
    }
  }
  const Clock::time_point deadline = deadline_after(time_left);

  PipePair in, out;
  if (!in.make() || !out.make()) {
    return failure(FailureKind::StartFailed, std::string("pipe: ") + std::strerror(errno));
  }
  SpawnActions actions;
  SpawnAttributes attributes;
  if (!actions.ok() || !attributes.ok()) {
    return failure(FailureKind::StartFailed, "cannot prepare the process");
  }
  posix_spawn_file_actions_adddup2(actions.get(), in.read_end.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), out.write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  // Own process group, so that a time-out can stop everything the program started; default signal
  // dispositions and an empty mask, whatever this thread has blocked or ignored.
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) {
    sigaddset(&default_signals, sig);
  }
  posix_spawnattr_setpgroup(attributes.get(), 0);
  posix_spawnattr_setsigmask(attributes.get(), &no_signals);
  posix_spawnattr_setsigdefault(attributes.get(), &default_signals);
  posix_spawnattr_setflags(attributes.get(),
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  SigpipeBlock sigpipe_block;
  pid_t pid = -1;
  int rc =
      posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  if (rc == ENOENT || rc == ENOTDIR) {
    return failure(FailureKind::NotFound, "program not found: " + program);
  }
  if (rc != 0) {
    return failure(FailureKind::StartFailed, "cannot start " + program + ": " + std::strerror(rc));
  }
  Child child(pid);
  in.read_end.reset();
  out.write_end.reset();

  if (input.empty()) in.write_end.reset();
  if (in.write_end.open()) fcntl(in.write_end.get(), F_SETFL, O_NONBLOCK);
  fcntl(out.read_end.get(), F_SETFL, O_NONBLOCK);

  Finished finished;
  size_t written = 0;
  char buffer[16384];
  while (out.read_end.open()) {
    pollfd fds[2];
    nfds_t count = 0;
    fds[count++] = {out.read_end.get(), POLLIN, 0};
    if (in.write_end.open()) fds[count++] = {in.write_end.get(), POLLOUT, 0};
    int timeout = poll_timeout_ms(deadline);
    if (timeout == 0) return failure(FailureKind::TimedOut, "time limit reached");
    int ready = ::poll(fds, count, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return failure(FailureKind::Io, std::string("poll: ") + std::strerror(errno));
    }
    if (ready == 0) continue;  // the deadline check above ends the loop

    if (count > 1 && fds[1].revents != 0) {
      ssize_t put = ::write(in.write_end.get(), input.data() + written, input.size() - written);
      if (put > 0) written += static_cast<size_t>(put);
      // A program that exits or closes its input early has read all it wants: not an error.
      if (put < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
      if (written >= input.size()) in.write_end.reset();
    }
    if (fds[0].revents != 0) {
      ssize_t got = ::read(out.read_end.get(), buffer, sizeof buffer);
      if (got > 0) {
        if (static_cast<size_t>(got) > output_limit - finished.output.size()) {
          return failure(FailureKind::OutputTooLarge, "output exceeds the limit");
        }
        finished.output.append(buffer, static_cast<size_t>(got));
      } else if (got == 0) {
        out.read_end.reset();
      } else if (errno != EAGAIN && errno != EINTR) {
        return failure(FailureKind::Io, std::string("read: ") + std::strerror(errno));
      }
    }
  }
  in.write_end.reset();
  auto status = child.wait_until(deadline);
  if (!status) return failure(FailureKind::TimedOut, "time limit reached");
  finished.exit_status = exit_status_of(*status);
  return finished;
}

}  // namespace bounded_command
