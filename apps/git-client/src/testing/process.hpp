#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace git_client::testing {

struct ProcessResult {
  int exit_status = -1;  // exit code, or -1 when the process did not exit normally
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::string cwd;
  std::string stdin_text;
  // Variables set (value) or removed (nullopt) in the child's environment.
  std::map<std::string, std::optional<std::string>> env;
};

// Runs a program with arguments (no shell), waits for it, and captures its output.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace git_client::testing
