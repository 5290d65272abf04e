#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"

namespace git_client {

// Adds what a load could not read, with the library's reason for `rc`, to `problems`.
inline void note_problem(std::vector<std::string>& problems, std::string what, int rc) {
  problems.push_back(Error::wrap(std::move(what), git_error(rc)).full());
}

}  // namespace git_client
