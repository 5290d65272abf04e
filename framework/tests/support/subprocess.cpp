/*
 * Starts programs for tests through posix_spawnp, without a shell, and collects what they do.
 * run_process connects three close-on-exec pipes to the child's stdin, stdout and stderr and
 * closes the parent's copies of the child ends. It then pumps input and output with poll until
 * both outputs close, and finally waits for the exit status. BackgroundProcess instead points the
 * child's streams at given descriptors, files or /dev/null, and can put the child in its own
 * process group so that signals reach the whole group. A background child that has not been reaped
 * is stopped with a signal, falling back to SIGKILL.
 */
#include "subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace varo_ui::testing {

namespace {

// Every inherited entry whose name appears in the changes is dropped, and then only names with a
// value are appended, so mapping a name to nullopt removes the variable; {"DISPLAY", nullopt}
// leaves DISPLAY out entirely.
std::vector<std::string> environment_with(const EnvChanges& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // An entry without '=' gives npos here, so the whole entry is taken as its name.
    const std::string name = entry.substr(0, entry.find('='));
    if (changes.count(name) == 0) env.push_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

// The pointers stay valid only while `strings` lives unchanged; the trailing null ends the array,
// as argv and envp require.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Death by a signal yields -1, which keeps it apart from any real exit code.
int decode_status(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The one place tests start a program: no shell, the given file actions, the environment
// changed as asked.
struct Spawned {
  pid_t pid = -1;
  int error = 0;  // the error number when the program could not be started
};

Spawned spawn(const std::vector<std::string>& argv, const EnvChanges& env,
              const posix_spawn_file_actions_t& actions, bool own_group) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_group) {
    // Process group 0 makes the child the leader of a new group whose id is its pid, which
    // send_signal relies on when it signals -pid.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  // posix_spawnp takes non-const char pointers, so mutable copies are made and kept alive across
  // the call.
  std::vector<std::string> args = argv;
  std::vector<std::string> envs = environment_with(env);
  auto arg_ptrs = pointers(args);
  auto env_ptrs = pointers(envs);
  pid_t pid = -1;
  const int rc =
      posix_spawnp(&pid, args[0].c_str(), &actions, &attributes, arg_ptrs.data(), env_ptrs.data());
  posix_spawnattr_destroy(&attributes);
  // posix_spawnp returns the error number directly rather than through errno; it is passed back
  // for the message.
  if (rc != 0) return {-1, rc};
  return {pid, 0};
}

// Both ends are close-on-exec, so only the descriptors duplicated onto 0–2 reach the child; the
// destructor closes whatever is still open, including on an early return or throw.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() {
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

// Feeds `input` to the child and gathers its two outputs until both close.
void exchange(Pipe& in, Pipe& out, Pipe& err, const std::string& input, ProcessResult& result) {
  std::size_t written = 0;
  // With no input, stdin is closed at once so the child sees end-of-file instead of waiting on an
  // open pipe.
  if (input.empty()) in.close_write();
  // Writes are non-blocking so a child that stops reading cannot stall the loop while its output
  // pipes fill up; a partial write advances `written`.
  if (in.fd[1] >= 0) fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
  // The loop runs until both outputs reach end-of-file, that is, until every holder of their write
  // ends has closed them; stdin may still be open and is closed after the loop.
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out.fd[0] >= 0) {
      fds[n] = {out.fd[0], POLLIN, 0};
      out_i = n++;
    }
    if (err.fd[0] >= 0) {
      fds[n] = {err.fd[0], POLLIN, 0};
      err_i = n++;
    }
    if (in.fd[1] >= 0) {
      fds[n] = {in.fd[1], POLLOUT, 0};
      in_i = n++;
    }
    // A timeout of -1 waits without limit; an interrupted poll is retried, and any other failure
    // ends the exchange with whatever was read so far.
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buf[65536];
    auto drain = [&](int idx, Pipe& p, std::string& sink) {
      // Any returned event, including POLLHUP, triggers a read; a read of 0 then closes that side,
      // which is how the loop ends.
      if (idx < 0 || fds[idx].revents == 0) return;
      const ssize_t got = ::read(p.fd[0], buf, sizeof buf);
      if (got > 0) {
        sink.append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        p.close_read();
      }
    };
    drain(out_i, out, result.out);
    drain(err_i, err, result.err);
    if (in_i >= 0 && fds[in_i].revents != 0) {
      const ssize_t put = ::write(in.fd[1], input.data() + written, input.size() - written);
      if (put > 0) written += static_cast<std::size_t>(put);
      // A hard write error, such as EPIPE after the child exited without reading, counts the input
      // as fully sent, so stdin is closed and the loop can finish.
      if (put < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
      if (written >= input.size()) in.close_write();
    }
  }
  in.close_write();
}

}  // namespace

// The order matters: spawn first, then close the parent's copies of the child ends. While the
// parent held the write ends of out and err, reading would never see end-of-file.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options) {
  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  // The child changes to cwd before running the program; an empty cwd keeps the parent's
  // directory.
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  const auto spawned = spawn(argv, options.env, actions, false);
  posix_spawn_file_actions_destroy(&actions);
  ProcessResult result;
  // On a start failure this returns at once without waiting, with the reason in err.
  if (spawned.error != 0) {
    result.err = "cannot start " + argv[0] + ": " + std::strerror(spawned.error);
    return result;
  }
  in.close_read();
  out.close_write();
  err.close_write();
  exchange(in, out, err, options.stdin_text, result);
  int status = 0;
  // Retried only on EINTR; the wait also reaps the child.
  while (waitpid(spawned.pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_status = decode_status(status);
  return result;
}

ProcessResult run_process(const std::vector<std::string>& argv, const EnvChanges& env) {
  ProcessOptions options;
  options.env = env;
  return run_process(argv, options);
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const BackgroundOptions& options)
    : own_group_(options.own_process_group) {
  // With append set, earlier content of the out and err files is kept, otherwise it is emptied;
  // mode 0644 applies only when the file is created.
  const int output_flags = O_WRONLY | O_CREAT | (options.append ? O_APPEND : O_TRUNC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.stdin_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, options.stdin_fd, 0);
  } else {
    // Without a given descriptor, stdin reads from /dev/null, so a child that reads gets
    // end-of-file at once.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (options.stdout_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, options.stdout_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(
        &actions, 1, options.out_file.empty() ? "/dev/null" : options.out_file.c_str(),
        output_flags, 0644);
  }
  posix_spawn_file_actions_addopen(
      &actions, 2, options.err_file.empty() ? "/dev/null" : options.err_file.c_str(), output_flags,
      0644);
  // Passing a descriptor as fd 3 lets the child write to it, as PrivateXServer does for Xvfb's
  // -displayfd 3.
  if (options.fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, options.fd3, 3);
  const auto spawned = spawn(argv, options.env, actions, options.own_process_group);
  posix_spawn_file_actions_destroy(&actions);
  // If the spawn failed, pid_ is -1, and send_signal, running, stop and the destructor all treat
  // the object as having no process.
  pid_ = spawned.pid;
}

namespace {

BackgroundOptions background_options(const EnvChanges& env, const std::string& out_file,
                                     const std::string& err_file, int fd3) {
  BackgroundOptions options;
  options.env = env;
  options.out_file = out_file;
  options.err_file = err_file;
  options.fd3 = fd3;
  return options;
}

}  // namespace

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const EnvChanges& env,
                                     const std::string& out_file, const std::string& err_file,
                                     int fd3)
    : BackgroundProcess(argv, background_options(env, out_file, err_file, fd3)) {}

BackgroundProcess::~BackgroundProcess() {
  // Only a child that has not been reaped is stopped, with SIGKILL and up to two seconds to exit.
  if (pid_ > 0 && !status_) stop(SIGKILL, std::chrono::milliseconds(2000));
}

void BackgroundProcess::send_signal(int signal) const {
  // A negative pid sends the signal to the whole process group.
  if (pid_ > 0) ::kill(own_group_ ? -pid_ : pid_, signal);
}

// Non-blocking check; once the child is reaped its status is cached in status_, since a second
// waitpid on the same pid would fail.
bool BackgroundProcess::running() {
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = status;
    return false;
  }
  return true;
}

// Returns the exit code, -1 for death by a signal, and -1 when no process was started. A repeated
// call returns the cached status. After the timeout, SIGKILL and a blocking waitpid make sure the
// child is reaped.
int BackgroundProcess::stop(int signal, std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  if (!status_) {
    send_signal(signal);
    wait_until([&] { return !running(); }, timeout);
    if (!status_) {
      send_signal(SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      status_ = status;
    }
  }
  return decode_status(*status_);
}

// A file that cannot be opened gives an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Looks in each directory of PATH for an executable with that name, falling back to /usr/bin:/bin
// when PATH is unset.
bool program_exists(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace varo_ui::testing
