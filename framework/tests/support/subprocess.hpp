#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varo_ui::testing {

struct ProcessResult {
  int exit_status = -1;  // exit code, or -1 when the process did not exit normally
  std::string out;
  std::string err;
};

// Variables set (value) or removed (nullopt) in the child's environment.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

struct ProcessOptions {
  std::string cwd;  // the child's working directory; empty: this process's
  std::string stdin_text;
  EnvChanges env;
};

// Runs a program (no shell) to its end and captures its output. A program that cannot be
// started gives exit status -1 and the reason in `err`.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options);
ProcessResult run_process(const std::vector<std::string>& argv, const EnvChanges& env = {});

struct BackgroundOptions {
  EnvChanges env;
  // Output goes to these files (or /dev/null when empty), truncated first unless `append`.
  std::string out_file;
  std::string err_file;
  bool append = false;
  // When not negative, handed to the child as its standard input, standard output, and file
  // descriptor 3.
  int stdin_fd = -1;
  int stdout_fd = -1;
  int fd3 = -1;
  // A process group of its own, so that signals reach the children it starts too.
  bool own_process_group = false;
};

// A child running in the background; killed (SIGKILL) and reaped when the owner goes.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::vector<std::string>& argv, const BackgroundOptions& options);
  BackgroundProcess(const std::vector<std::string>& argv, const EnvChanges& env,
                    const std::string& out_file = {}, const std::string& err_file = {},
                    int fd3 = -1);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  // -1 when the program could not be started.
  pid_t pid() const { return pid_; }
  bool running();
  // Sends `signal` (to the whole group when it has its own) and waits up to `timeout` for the
  // exit, then kills it; returns the exit code or -1.
  int stop(int signal, std::chrono::milliseconds timeout);
  // Sends `signal` without waiting (to the whole group when it has its own).
  void send_signal(int signal) const;

 private:
  pid_t pid_ = -1;
  bool own_group_ = false;
  std::optional<int> status_;
};

// Polls `predicate` every 20 ms until it holds or `timeout` passes.
template <typename Predicate>
bool wait_until(Predicate predicate, std::chrono::milliseconds timeout);

std::string read_file(const std::string& path);
bool program_exists(const std::string& name);

}  // namespace varo_ui::testing

#include <thread>

template <typename Predicate>
bool varo_ui::testing::wait_until(Predicate predicate, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return predicate();
}
