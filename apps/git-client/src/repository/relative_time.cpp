/*
 * Turns the seconds between a commit time and now into words, using the first unit whose bound the
 * difference is below and rounding down.
 */
#include "repository/relative_time.hpp"

#include <limits>

namespace git_client {

std::string relative_time(int64_t commit_time, int64_t now) {
  int64_t d;
  // On overflow the difference is pinned to the extreme of its sign; a negative difference, like
  // any under 60 seconds, reads "just now".
  if (__builtin_sub_overflow(now, commit_time, &d)) {
    d = commit_time > 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  if (d < 60) return "just now";
  struct Unit {
    int64_t below;
    int64_t seconds;
    const char* word;
  };
  static constexpr Unit units[] = {
      {3600, 60, "minute"},          {86400, 3600, "hour"},        {604800, 86400, "day"},
      {2592000, 604800, "week"},     {31536000, 2592000, "month"},
      {std::numeric_limits<int64_t>::max(), 31536000, "year"},
  };
  for (const auto& u : units) {
    if (d < u.below || u.below == std::numeric_limits<int64_t>::max()) {
      // For example 7200 seconds is below 86400, so n = 7200 / 3600 = 2 and the text is "2 hours
      // ago".
      const int64_t n = d / u.seconds;
      return std::to_string(n) + " " + u.word + (n == 1 ? "" : "s") + " ago";
    }
  }
  return "just now";
}

}  // namespace git_client
