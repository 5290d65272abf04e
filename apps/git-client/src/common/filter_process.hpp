#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bounded_command/long_running_process.hpp"
#include "common/error.hpp"
#include "common/filter_driver.hpp"

namespace git_client {

// A driver's long-running filter process, spoken to as git speaks to it: a version 2 handshake
// with the clean and smudge capabilities, then one request per file (command, pathname, the
// content; a status, the filtered content, a final status).
class FilterProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `command` in `working_directory` and completes the handshake before `deadline`.
  static Result<std::unique_ptr<FilterProcess>> start(const FilterDriver& driver,
                                                      const std::string& working_directory,
                                                      Clock::time_point deadline);

  bool supports(FilterDirection direction) const {
    return direction == FilterDirection::Clean ? clean_ : smudge_;
  }

  // Filters one file's content. A failure leaves the process unusable unless `usable()` says
  // otherwise (the filter refused only this file).
  Result<std::string> filter(FilterDirection direction, std::string_view path,
                             std::string_view content, size_t output_limit,
                             Clock::time_point deadline);
  bool usable() const { return usable_; }

 private:
  explicit FilterProcess(std::unique_ptr<bounded_command::LongRunningProcess> process)
      : process_(std::move(process)) {}
  Status handshake(Clock::time_point deadline);
  Status send(std::string_view bytes, Clock::time_point deadline);
  // The next packet's data; nothing for a flush packet.
  Result<std::optional<std::string>> receive(Clock::time_point deadline);
  // Text packets up to the next flush, without their line feeds.
  Result<std::vector<std::string>> receive_list(Clock::time_point deadline);

  std::unique_ptr<bounded_command::LongRunningProcess> process_;
  bool clean_ = false;
  bool smudge_ = false;
  bool usable_ = true;
};

}  // namespace git_client
