#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bounded_command/bounded_command.hpp"

namespace bounded_command {

// A program that keeps running across several exchanges over its standard input and output,
// started like `run` starts one (no shell, own process group, standard error on /dev/null).
// Every read and write has a deadline; the destructor kills the process group and reaps it.
class LongRunningProcess {
 public:
  using Clock = std::chrono::steady_clock;

  static std::expected<std::unique_ptr<LongRunningProcess>, Failure> start(
      const std::string& program, const std::vector<std::string>& arguments,
      const std::string& working_directory);

  LongRunningProcess(const LongRunningProcess&) = delete;
  LongRunningProcess& operator=(const LongRunningProcess&) = delete;
  ~LongRunningProcess();

  // Writes all of `bytes` before `deadline`. A program that stopped reading is an Io failure.
  std::expected<void, Failure> write_all(std::string_view bytes, Clock::time_point deadline);
  // Reads exactly `size` bytes before `deadline`; the end of its output first is an Io failure.
  std::expected<void, Failure> read_exact(char* buffer, size_t size, Clock::time_point deadline);
  // The exit status (as `run` reports it) once the program has ended, waiting until `deadline`;
  // nothing while it still runs.
  std::optional<int> exit_status(Clock::time_point deadline);

 private:
  struct State;
  explicit LongRunningProcess(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace bounded_command
