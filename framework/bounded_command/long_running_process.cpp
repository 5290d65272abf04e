/*
 * Keeps a spawned program alive for repeated exchanges over two non-blocking pipes. start checks
 * the command and spawns the child, then moves this process's pipe ends and the Child into a State
 * held behind a pointer. write_all and read_exact loop on partial transfers and call wait_ready
 * before each attempt, so no call outlives the caller's deadline. Destruction closes both pipes
 * first, and the Child then kills and reaps the process group.
 */
#include "bounded_command/long_running_process.hpp"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cstring>

#include "bounded_command/spawn_support.hpp"

namespace bounded_command {

using namespace detail;

struct LongRunningProcess::State {
  Fd input;   // the program's standard input
  Fd output;  // the program's standard output
  // Destroyed after the destructor body has closed both pipes; unless exit_status reaped the
  // program, its destructor kills the group.
  Child child;
};

namespace {

// Waits until `fd` is ready for `events` or the deadline passes.
std::expected<void, Failure> wait_ready(int fd, short events, Clock::time_point deadline) {
  // A poll that returns 0 or is interrupted goes round again, and the next poll_timeout_ms then
  // reports a passed deadline. Readiness includes error and hang-up, which the caller's read or
  // write then reports.
  for (;;) {
    int timeout = poll_timeout_ms(deadline);
    if (timeout == 0) return failure(FailureKind::TimedOut, "time limit reached");
    pollfd p{fd, events, 0};
    int ready = ::poll(&p, 1, timeout);
    if (ready > 0) return {};
    if (ready < 0 && errno != EINTR) {
      return failure(FailureKind::Io, std::string("poll: ") + std::strerror(errno));
    }
  }
}

}  // namespace

LongRunningProcess::LongRunningProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}

LongRunningProcess::~LongRunningProcess() {
  // Closing its input first lets a well-behaved program see the end; the kill follows anyway.
  state_->input.reset();
  state_->output.reset();
}

std::expected<std::unique_ptr<LongRunningProcess>, Failure> LongRunningProcess::start(
    const std::string& program, const std::vector<std::string>& arguments,
    const std::string& working_directory) {
  if (auto checked = check_command(program, arguments); !checked) {
    return std::unexpected(checked.error());
  }
  PipePair in, out;
  if (!in.make() || !out.make()) {
    return failure(FailureKind::StartFailed, std::string("pipe: ") + std::strerror(errno));
  }
  auto pid = spawn(program, arguments, in.read_end.get(), out.write_end.get(), working_directory);
  if (!pid) return std::unexpected(pid.error());
  // The child's pipe ends stay in `in` and `out` and are closed when start returns. This process
  // then holds no copy, so a child exit shows up as end of file.
  auto state = std::unique_ptr<State>(
      new State{std::move(in.write_end), std::move(out.read_end), Child(*pid)});
  // Non-blocking, so a read or write after a poll never waits past the deadline.
  fcntl(state->input.get(), F_SETFL, O_NONBLOCK);
  fcntl(state->output.get(), F_SETFL, O_NONBLOCK);
  return std::unique_ptr<LongRunningProcess>(new LongRunningProcess(std::move(state)));
}

std::expected<void, Failure> LongRunningProcess::write_all(std::string_view bytes,
                                                           Clock::time_point deadline) {
  // A write to a program that closed its input returns EPIPE and becomes an Io failure instead of
  // a signal.
  SigpipeBlock sigpipe_block;
  while (!bytes.empty()) {
    if (auto ready = wait_ready(state_->input.get(), POLLOUT, deadline); !ready) return ready;
    ssize_t put = ::write(state_->input.get(), bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<size_t>(put));
    } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
      return failure(FailureKind::Io, std::string("write: ") + std::strerror(errno));
    }
  }
  return {};
}

std::expected<void, Failure> LongRunningProcess::read_exact(char* buffer, size_t size,
                                                            Clock::time_point deadline) {
  while (size > 0) {
    if (auto ready = wait_ready(state_->output.get(), POLLIN, deadline); !ready) return ready;
    ssize_t got = ::read(state_->output.get(), buffer, size);
    if (got > 0) {
      buffer += got;
      size -= static_cast<size_t>(got);
    } else if (got == 0) {
      return failure(FailureKind::Io, "the program ended its output");
    } else if (errno != EAGAIN && errno != EINTR) {
      return failure(FailureKind::Io, std::string("read: ") + std::strerror(errno));
    }
  }
  return {};
}

std::optional<int> LongRunningProcess::exit_status(Clock::time_point deadline) {
  // Once reaped, the Child is marked so and its destructor kills nothing; a later call finds no
  // child to wait for and returns nothing.
  auto status = state_->child.wait_until(deadline);
  if (!status) return std::nullopt;
  return exit_status_of(*status);
}

}  // namespace bounded_command
