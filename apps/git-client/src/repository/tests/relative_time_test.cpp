/*
 * Checks relative_time's wording at each unit boundary, and that an age too large for int64
 * saturates instead of wrapping.
 */
#include <gtest/gtest.h>

#include <limits>

#include "repository/relative_time.hpp"

namespace git_client {
namespace {

TEST(RelativeTime, Boundaries) {
  struct Case {
    int64_t age;
    const char* text;
  };
  // Units switch at 60 s, 3600 s, 86400 s, 7, 30 and 365 days, and the count rounds down: 2591999
  // s is 4 weeks, 31535999 s is 12 months, and a negative age reads as just now.
  const Case cases[] = {
      {-5, "just now"},         {0, "just now"},           {59, "just now"},
      {60, "1 minute ago"},     {119, "1 minute ago"},     {120, "2 minutes ago"},
      {3599, "59 minutes ago"}, {3600, "1 hour ago"},      {86399, "23 hours ago"},
      {86400, "1 day ago"},     {172800, "2 days ago"},    {604800, "1 week ago"},
      {2591999, "4 weeks ago"}, {2592000, "1 month ago"},  {31535999, "12 months ago"},
      {31536000, "1 year ago"}, {63072000, "2 years ago"},
  };
  const int64_t now = 1'700'000'000;
  for (const auto& c : cases) EXPECT_EQ(relative_time(now - c.age, now), c.text) << c.age;
}

TEST(RelativeTime, SaturatesInsteadOfOverflowing) {
  const auto min = std::numeric_limits<int64_t>::min();
  const auto max = std::numeric_limits<int64_t>::max();
  // max - min overflows, so the age saturates at the int64 maximum; 9223372036854775807 / 31536000
  // rounds down to 292471208677 years.
  EXPECT_EQ(relative_time(min, max), "292471208677 years ago");
  EXPECT_EQ(relative_time(max, min), "just now");
}

}  // namespace
}  // namespace git_client
