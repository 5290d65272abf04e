#include "bounded_command/bounded_command.hpp"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cstring>

#include "bounded_command/spawn_support.hpp"

namespace bounded_command {

using namespace detail;

std::expected<Finished, Failure> run(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     std::string_view input, size_t output_limit,
                                     Clock::duration time_left,
                                     const std::string& working_directory) {
  if (time_left <= Clock::duration::zero()) return failure(FailureKind::TimedOut, "no time left");
  if (auto checked = check_command(program, arguments); !checked) {
    return std::unexpected(checked.error());
  }
  const Clock::time_point deadline = deadline_after(time_left);

  PipePair in, out;
  if (!in.make() || !out.make()) {
    return failure(FailureKind::StartFailed, std::string("pipe: ") + std::strerror(errno));
  }
  SigpipeBlock sigpipe_block;
  auto pid = spawn(program, arguments, in.read_end.get(), out.write_end.get(), working_directory);
  if (!pid) return std::unexpected(pid.error());
  Child child(*pid);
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
