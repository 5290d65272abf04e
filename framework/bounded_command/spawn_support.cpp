/*
 * Implements the process plumbing that run and LongRunningProcess share. It covers close-on-exec
 * pipes and a child in its own process group that is killed and reaped unless waited for. It also
 * holds a scoped block of SIGPIPE, deadline arithmetic for poll and the spawn itself. spawn fills
 * file actions and attributes held in RAII wrappers and builds an argument vector and, when
 * variables are given, a merged environment before calling posix_spawnp. The deadline helpers
 * round up to whole milliseconds, so a poll never wakes before the deadline and a zero timeout
 * means it has passed.
 */
#include "bounded_command/spawn_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

extern char** environ;

namespace bounded_command::detail {
namespace {

// Destroys the file actions only when init succeeded; spawn checks ok before using them.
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

}  // namespace

bool PipePair::make() {
  int fds[2];
  // Close-on-exec keeps both ends out of any started program; the child gets its ends only through
  // the dup2 file actions, whose copies lack the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  *read_end.receive() = fds[0];
  *write_end.receive() = fds[1];
  return true;
}

void Child::kill_and_reap() {
  if (reaped_) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
}

std::optional<int> Child::wait_until(Clock::time_point deadline) {
  // When pidfd_open fails the Fd stays closed and the loop falls back to short sleeps; a readable
  // pidfd means the child has exited.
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
    // One extra millisecond covers truncation: with 3.5 ms left the wait is 4 ms, capped at 1000
    // with a pidfd or 10 without.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    if (pidfd.open()) {
      pollfd p{pidfd.get(), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(left + 1, 1000)));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left + 1, 10)));
    }
  }
}

SigpipeBlock::SigpipeBlock() {
  sigset_t pipe_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  // Remembers whether SIGPIPE was already pending, so the destructor removes only one raised while
  // blocked.
  was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask_);
}

SigpipeBlock::~SigpipeBlock() {
  if (!was_pending_) {
    sigset_t pipe_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    timespec zero{0, 0};
    // A zero timeout makes sigtimedwait take pending SIGPIPEs without waiting; it returns -1 once
    // none is left.
    while (sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

std::unexpected<Failure> failure(FailureKind kind, std::string message) {
  return std::unexpected(Failure{kind, std::move(message)});
}

int exit_status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  // A program ended by SIGKILL, signal 9, reports 137; any other status gives 255.
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return 255;
}

int poll_timeout_ms(Clock::time_point deadline) {
  auto now = Clock::now();
  if (now >= deadline) return 0;
  // Rounds up by one millisecond and caps at a minute: with 0.4 ms left the result is 1, so 0
  // appears only after the deadline.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
  return static_cast<int>(std::min<long long>(left, 60'000));
}

Clock::time_point deadline_after(Clock::duration time_left) {
  auto now = Clock::now();
  // Saturates at the latest time point instead of overflowing when time_left is very large.
  if (time_left > Clock::time_point::max() - now) return Clock::time_point::max();
  return now + time_left;
}

std::expected<void, Failure> check_command(const std::string& program,
                                           const std::vector<std::string>& arguments) {
  // A NUL would cut the string short at c_str, so it is refused rather than running a different
  // command.
  if (program.empty() || program.find('\0') != std::string::npos) {
    return failure(FailureKind::NotFound, "empty or invalid program name");
  }
  for (const auto& a : arguments) {
    if (a.find('\0') != std::string::npos) {
      return failure(FailureKind::StartFailed, "argument contains a NUL character");
    }
  }
  return {};
}

std::expected<pid_t, Failure> spawn(const std::string& program,
                                    const std::vector<std::string>& arguments, int stdin_fd,
                                    int stdout_fd, const std::string& working_directory,
                                    int stderr_fd, const Environment& environment) {
  SpawnActions actions;
  SpawnAttributes attributes;
  if (!actions.ok() || !attributes.ok()) {
    return failure(FailureKind::StartFailed, "cannot prepare the process");
  }
  posix_spawn_file_actions_adddup2(actions.get(), stdin_fd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), stdout_fd, STDOUT_FILENO);
  if (stderr_fd >= 0) {
    posix_spawn_file_actions_adddup2(actions.get(), stderr_fd, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (!working_directory.empty()) {
    if (working_directory.find('\0') != std::string::npos) {
      return failure(FailureKind::StartFailed, "working folder contains a NUL character");
    }
    // The _np call is a non-portable extension; the folder change happens in the child before the
    // program starts.
    posix_spawn_file_actions_addchdir_np(actions.get(), working_directory.c_str());
  }

  // Own process group, so that a time-out can stop everything the program started; default signal
  // dispositions and an empty mask, whatever this thread has blocked or ignored.
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) {
    sigaddset(&default_signals, sig);
  }
  // Group 0 makes the child's process-group ID equal its pid, which kill_and_reap signals as -pid.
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

  // This process's environment with the given variables replaced or added.
  std::vector<std::string> assignments;
  std::vector<char*> envp;
  if (!environment.empty()) {
    for (const auto& [name, value] : environment) {
      // A name containing '=' would split the assignment in the wrong place, so it is refused.
      if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string::npos ||
          value.find('\0') != std::string::npos) {
        return failure(FailureKind::StartFailed, "invalid environment variable");
      }
      assignments.push_back(name + "=" + value);
    }
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view existing(*entry);
      // An entry is dropped when it starts with a given name followed by '=': for PATH,
      // "PATH=/bin" is replaced but "PATHS=x" is kept.
      const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const auto& v) {
        return existing.size() > v.first.size() && existing.starts_with(v.first) &&
               existing[v.first.size()] == '=';
      });
      if (!replaced) envp.push_back(*entry);
    }
    // Pointers are taken only once assignments is complete, because growing that vector can move
    // short strings' bytes; assignments must outlive the spawn call.
    for (auto& a : assignments) envp.push_back(a.data());
    envp.push_back(nullptr);
  }

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(),
                        environment.empty() ? environ : envp.data());
  if (rc == ENOENT || rc == ENOTDIR) {
    // A missing working folder also ends in ENOENT; the program is what a caller names.
    return failure(FailureKind::NotFound, "program not found: " + program);
  }
  if (rc != 0) {
    return failure(FailureKind::StartFailed, "cannot start " + program + ": " + std::strerror(rc));
  }
  return pid;
}

}  // namespace bounded_command::detail
