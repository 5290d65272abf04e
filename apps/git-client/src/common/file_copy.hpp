#pragma once

#include <string>

namespace git_client {

// Copies `from` to `to` (created, replacing any leftover). False with errno set on failure.
bool copy_file(const std::string& from, const std::string& to);

}  // namespace git_client
