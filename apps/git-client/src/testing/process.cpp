/*
 * Runs a child process to completion with posix_spawnp, feeding it the stdin text and collecting
 * its stdout and stderr. Three close-on-exec pipes carry the streams, and the child gets its ends
 * as descriptors 0, 1 and 2 through dup2 file actions. The parent closes the child's ends right
 * after spawning, so its reads see end of file once the child exits. One poll loop drains both
 * outputs and writes stdin without blocking, so a child that fills one pipe while the parent
 * serves another cannot stall either side.
 */
#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace git_client::testing {
namespace {

// Owns both ends of a pipe and closes whichever are still open on destruction; a closed end is set
// to -1, so closing it twice does nothing.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() {
    // O_CLOEXEC keeps these ends out of the child; the copies that dup2 makes on 0–2 do not carry
    // the flag, so only those survive exec.
    if (pipe2(fd, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (fd[0] >= 0) ::close(fd[0]);
    fd[0] = -1;
  }
  void close_write() {
    if (fd[1] >= 0) ::close(fd[1]);
    fd[1] = -1;
  }
};

// Builds the child's NAME=VALUE list by parsing the parent's environ into a map, then letting each
// option entry override the name (value) or remove it (nullopt). Entries without '=' are dropped,
// and the map sorts the output by name.
std::vector<std::string> child_environment(const ProcessOptions& options) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : options.env) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's ends of the pipes become its stdin, stdout and stderr.
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  // addchdir_np makes only the child start in cwd and leaves the parent's directory alone; an
  // empty cwd keeps the parent's.
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto env_strings = child_environment(options);
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawnp searches PATH for argv[0] and returns an error number rather than setting errno,
  // which is why rc goes to strerror.
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  // Closing the child's ends here lets read() see end of file once every copy held by the child is
  // closed.
  in.close_read();
  out.close_write();
  err.close_write();

  ProcessResult result;
  size_t written = 0;
  // With no input, the child's stdin is closed at once, so it reads end of file immediately.
  if (options.stdin_text.empty()) in.close_write();
  // Non-blocking writes let a large input go in pieces between output reads instead of blocking
  // while the child waits for its output to be read.
  fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
  // The loop runs until both outputs reach end of file; stdin is polled only while text remains to
  // be written.
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out.fd[0] >= 0) { fds[n] = {out.fd[0], POLLIN, 0}; out_i = n++; }
    if (err.fd[0] >= 0) { fds[n] = {err.fd[0], POLLIN, 0}; err_i = n++; }
    if (in.fd[1] >= 0) { fds[n] = {in.fd[1], POLLOUT, 0}; in_i = n++; }
    // There is no timeout, so the loop waits as long as the child keeps its pipes open. EINTR
    // retries; any other poll failure leaves the loop with what was read so far.
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buf[65536];
    // Reads one chunk from a ready output; end of file or a read error other than EINTR closes
    // that end, which drops it from the next poll set.
    auto drain = [&](int idx, Pipe& p, std::string& sink) {
      if (idx < 0 || fds[idx].revents == 0) return;
      ssize_t got = ::read(p.fd[0], buf, sizeof buf);
      if (got > 0) {
        sink.append(buf, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        p.close_read();
      }
    };
    drain(out_i, out, result.out);
    drain(err_i, err, result.err);
    if (in_i >= 0 && fds[in_i].revents != 0) {
      ssize_t put = ::write(in.fd[1], options.stdin_text.data() + written,
                            options.stdin_text.size() - written);
      if (put > 0) written += static_cast<size_t>(put);
      // A write error other than EAGAIN or EINTR counts the input as fully written, so the pipe is
      // closed below and the loop stops offering it.
      if (put < 0 && errno != EAGAIN && errno != EINTR) written = options.stdin_text.size();
      if (written >= options.stdin_text.size()) in.close_write();
    }
  }
  // Closes stdin if the loop ended while input was still pending, so the child is not left waiting
  // on it.
  in.close_write();
  int status = 0;
  // Retries waitpid on EINTR so the child is reaped before its status is read.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal reports -1 instead of an exit code.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace git_client::testing
