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

// Runs a program (no shell) to its end and captures its output.
ProcessResult run_process(const std::vector<std::string>& argv, const EnvChanges& env = {});

// A child running in the background; killed (SIGKILL) and reaped when the owner goes.
class BackgroundProcess {
 public:
  // Output goes to the given files (or /dev/null when empty). `fd3`, when not negative, is
  // handed to the child as its file descriptor 3.
  BackgroundProcess(const std::vector<std::string>& argv, const EnvChanges& env,
                    const std::string& out_file = {}, const std::string& err_file = {},
                    int fd3 = -1);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // Sends `signal` and waits up to `timeout` for the exit; returns the exit code or -1.
  int stop(int signal, std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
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
