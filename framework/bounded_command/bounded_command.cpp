/*
 * Runs a program to completion under a time limit and an output limit, feeding it a fixed input.
 * The first run only builds Options and forwards to the second. The second checks the command,
 * makes the pipes and spawns the child. It then uses poll to write the input and read standard
 * output and standard error until both outputs reach end of file. Every early return destroys the
 * Child, which kills and reaps the process group, and the Fd objects, which close the pipes; only
 * the normal path waits for the exit status.
 */
#include "bounded_command/bounded_command.hpp"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cstring>

#include "bounded_command/spawn_support.hpp"

namespace bounded_command {

using namespace detail;

namespace {

// Appends `bytes` to `kept`, which holds at most `limit` bytes; the oldest bytes go first.
void append_tail(std::string& kept, const char* bytes, size_t size, size_t limit, bool& cut) {
  // Input that alone fills the limit replaces everything; cut stays false only when exactly
  // `limit` bytes arrive into an empty buffer. With limit 4, kept "ab" and 6 new bytes, kept
  // becomes the last 4 of them and cut is set.
  if (size >= limit) {
    cut = cut || size > limit || !kept.empty();
    kept.assign(bytes + (size - limit), limit);
    return;
  }
  // With limit 4, kept "abc" and 2 new bytes, one old byte is erased and kept ends with 4 bytes.
  if (kept.size() + size > limit) {
    kept.erase(0, kept.size() + size - limit);
    cut = true;
  }
  kept.append(bytes, size);
}

}  // namespace

// Only the working folder is set, so standard error is discarded and output over the limit fails
// the run.
std::expected<Finished, Failure> run(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     std::string_view input, size_t output_limit,
                                     Clock::duration time_left,
                                     const std::string& working_directory) {
  Options options;
  options.working_directory = working_directory;
  return run(program, arguments, input, output_limit, time_left, options);
}

std::expected<Finished, Failure> run(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     std::string_view input, size_t output_limit,
                                     Clock::duration time_left, const Options& options) {
  // Checked before anything is spawned, so a zero or negative budget starts no process.
  if (time_left <= Clock::duration::zero()) return failure(FailureKind::TimedOut, "no time left");
  if (auto checked = check_command(program, arguments); !checked) {
    return std::unexpected(checked.error());
  }
  const Clock::time_point deadline = deadline_after(time_left);

  PipePair in, out, err;
  const bool separate_errors = options.error_output == ErrorOutput::Separate;
  if (!in.make() || !out.make() || (separate_errors && !err.make())) {
    return failure(FailureKind::StartFailed, std::string("pipe: ") + std::strerror(errno));
  }
  // -1 makes spawn open /dev/null; IntoOutput hands the child the output pipe's write end twice,
  // so both streams arrive on one pipe.
  const int stderr_fd = separate_errors                                   ? err.write_end.get()
                        : options.error_output == ErrorOutput::IntoOutput ? out.write_end.get()
                                                                          : -1;
  // Kept until return, so a write to a child that closed its input fails with EPIPE instead of
  // ending this process.
  SigpipeBlock sigpipe_block;
  auto pid = spawn(program, arguments, in.read_end.get(), out.write_end.get(),
                   options.working_directory, stderr_fd, options.environment);
  if (!pid) return std::unexpected(pid.error());
  Child child(*pid);
  // While this process still holds a write end of the output pipe, read never returns 0 and the
  // loop would run until the deadline.
  in.read_end.reset();
  out.write_end.reset();
  err.write_end.reset();

  // Closing at once gives the program end of file on its first read.
  if (input.empty()) in.write_end.reset();
  // A write then takes only what fits in the pipe, so no call blocks past the deadline.
  if (in.write_end.open()) fcntl(in.write_end.get(), F_SETFL, O_NONBLOCK);
  fcntl(out.read_end.get(), F_SETFL, O_NONBLOCK);
  if (err.read_end.open()) fcntl(err.read_end.get(), F_SETFL, O_NONBLOCK);

  Finished finished;
  bool errors_cut = false;
  size_t written = 0;
  char buffer[16384];
  // End of file on both outputs need not mean the program has exited, and the input may still be
  // open here.
  while (out.read_end.open() || err.read_end.open()) {
    pollfd fds[3];
    nfds_t count = 0;
    int out_slot = -1, err_slot = -1, in_slot = -1;
    if (out.read_end.open()) {
      out_slot = static_cast<int>(count);
      fds[count++] = {out.read_end.get(), POLLIN, 0};
    }
    if (err.read_end.open()) {
      err_slot = static_cast<int>(count);
      fds[count++] = {err.read_end.get(), POLLIN, 0};
    }
    if (in.write_end.open()) {
      in_slot = static_cast<int>(count);
      fds[count++] = {in.write_end.get(), POLLOUT, 0};
    }
    int timeout = poll_timeout_ms(deadline);
    if (timeout == 0) return failure(FailureKind::TimedOut, "time limit reached");
    int ready = ::poll(fds, count, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return failure(FailureKind::Io, std::string("poll: ") + std::strerror(errno));
    }
    if (ready == 0) continue;  // the deadline check above ends the loop

    // Any event counts, including an error once the reader is gone; the write then fails and the
    // input is treated as done.
    if (in_slot >= 0 && fds[in_slot].revents != 0) {
      ssize_t put = ::write(in.write_end.get(), input.data() + written, input.size() - written);
      if (put > 0) written += static_cast<size_t>(put);
      // A program that exits or closes its input early has read all it wants: not an error.
      if (put < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
      if (written >= input.size()) in.write_end.reset();
    }
    if (out_slot >= 0 && fds[out_slot].revents != 0) {
      ssize_t got = ::read(out.read_end.get(), buffer, sizeof buffer);
      if (got > 0) {
        const auto size = static_cast<size_t>(got);
        if (options.keep_output_tail) {
          append_tail(finished.output, buffer, size, output_limit, finished.output_cut);
        } else if (size > output_limit - finished.output.size()) {
          return failure(FailureKind::OutputTooLarge, "output exceeds the limit");
        } else {
          finished.output.append(buffer, size);
        }
      } else if (got == 0) {
        out.read_end.reset();
      } else if (errno != EAGAIN && errno != EINTR) {
        return failure(FailureKind::Io, std::string("read: ") + std::strerror(errno));
      }
    }
    if (err_slot >= 0 && fds[err_slot].revents != 0) {
      ssize_t got = ::read(err.read_end.get(), buffer, sizeof buffer);
      if (got > 0) {
        // Standard error is always kept as a tail; its cut flag is not reported.
        append_tail(finished.error_output, buffer, static_cast<size_t>(got), output_limit,
                    errors_cut);
      } else if (got == 0) {
        err.read_end.reset();
      } else if (errno != EAGAIN && errno != EINTR) {
        return failure(FailureKind::Io, std::string("read: ") + std::strerror(errno));
      }
    }
  }
  // Closes the input in case the program closed its outputs before taking all of it.
  in.write_end.reset();
  // Waits out the rest of the same deadline; on time-out the Child destructor kills the group.
  auto status = child.wait_until(deadline);
  if (!status) return failure(FailureKind::TimedOut, "time limit reached");
  finished.exit_status = exit_status_of(*status);
  return finished;
}

}  // namespace bounded_command
