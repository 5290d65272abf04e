#pragma once

#include <git2.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace git_client {

// Which way content passes a filter: clean into the object database, smudge into the work tree.
enum class FilterDirection { Clean, Smudge };

// "clean" or "smudge", as git names the two in its messages and in the process protocol.
std::string_view direction_name(FilterDirection direction);

// A filter driver as configured under filter.<name>.*; empty texts are commands not set.
struct FilterDriver {
  std::string name;
  std::string clean;
  std::string smudge;
  std::string process;
  bool required = false;

  // Whether any key of the driver is set; a driver that is not configured filters nothing.
  bool configured = false;
  const std::string& command(FilterDirection direction) const {
    return direction == FilterDirection::Clean ? clean : smudge;
  }
};

// Reads filter.<name>.clean, .smudge, .process and .required from `config`.
Result<FilterDriver> read_filter_driver(git_config* config, const std::string& name);

// Program and arguments that run a driver's clean or smudge command line for `path` the way git
// runs it (through the shell, "%f" standing for the path, "%%" for "%"), with the path handed to
// the shell as a positional parameter: "%f" becomes "$1", so that no character of a file name
// can change what the command does.
std::vector<std::string> filter_command_line(const std::string& command, const std::string& name,
                                             const std::string& path);

// Program and arguments for a driver's long-running process command line (no "%f").
std::vector<std::string> filter_process_command_line(const std::string& command,
                                                     const std::string& name);

}  // namespace git_client
