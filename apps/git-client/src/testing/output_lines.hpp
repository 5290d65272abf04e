#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace git_client::testing {

// The non-empty lines of a command's output, as tests compare them with git's.
inline std::vector<std::string> output_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

}  // namespace git_client::testing
