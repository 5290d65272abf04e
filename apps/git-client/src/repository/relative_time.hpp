#pragma once

#include <cstdint>
#include <string>

namespace git_client {

// Age of a commit in words ("just now", "3 hours ago", "1 year ago"); months are 30 days and
// years 365 days.
std::string relative_time(int64_t commit_time, int64_t now);

}  // namespace git_client
