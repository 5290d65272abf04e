/*
 * Table tests for `parse_http_url`. They cover the normalised `serialize`, `host_and_port` and
 * `origin` outputs, and which inputs fail to parse. A second test checks that query, username,
 * password and scheme stay visible on the parsed value, so later checks can refuse them.
 */
#include "http_transport/http_url.hpp"

#include <gtest/gtest.h>

namespace git_client::http {
namespace {

// When `serialized` is nullptr, the remaining fields are not read.
struct UrlCase {
  const char* input;
  const char* serialized;  // nullptr: does not parse
  const char* host_and_port;
  const char* origin;
};

TEST(HttpUrl, ParsesAndNormalisesLikeTheUrlRules) {
  // The cases show that a default port is dropped only for its own scheme: 443 for https and 80
  // for http, while http on 443 keeps the port. Surrounding blanks are trimmed, backslashes act as
  // slashes, dot segments are resolved and a space in the path is percent-encoded. Out-of-range or
  // non-numeric ports fail, and a non-ASCII host comes back in its xn-- ASCII form.
  const UrlCase cases[] = {
      {"https://example.com/repo.git", "https://example.com/repo.git", "example.com",
       "https://example.com"},
      {"HTTPS://Example.COM:443/r", "https://example.com/r", "example.com", "https://example.com"},
      {"http://example.com:80", "http://example.com/", "example.com", "http://example.com"},
      {"https://example.com:8443/a/", "https://example.com:8443/a/", "example.com:8443",
       "https://example.com:8443"},
      {"http://h:443/x", "http://h:443/x", "h:443", "http://h:443"},
      {"  https://h/a/./b/../c  ", "https://h/a/c", "h", "https://h"},
      {"https:\\\\h\\a\\b", "https://h/a/b", "h", "https://h"},
      {"https://u@h/p", "https://u@h/p", "h", "https://h"},
      {"https://u:pw@h/p", "https://u:pw@h/p", "h", "https://h"},
      {"https://h/a b", "https://h/a%20b", "h", "https://h"},
      {"https://[::1]:8080/r", "https://[::1]:8080/r", "[::1]:8080", "https://[::1]:8080"},
      {"https://h/p?q=1#f", "https://h/p?q=1#f", "h", "https://h"},
      {"https://", nullptr, nullptr, nullptr},
      {"https://h:99999/", nullptr, nullptr, nullptr},
      {"https://h:12a/", nullptr, nullptr, nullptr},
      {"https://exa mple.com/", nullptr, nullptr, nullptr},
      {"https://H\xc3\xa9.com/", "https://xn--h-bga.com/", "xn--h-bga.com",
       "https://xn--h-bga.com"},
      {"no scheme", nullptr, nullptr, nullptr},
      {"://x", nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = parse_http_url(c.input);
    if (c.serialized == nullptr) {
      EXPECT_FALSE(url.has_value());
      continue;
    }
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->serialize(), c.serialized);
    EXPECT_EQ(url->host_and_port(), c.host_and_port);
    EXPECT_EQ(url->origin(), c.origin);
  }
}

TEST(HttpUrl, KeepsQueryFragmentAndPasswordVisibleForTheChecks) {
  // A bare "?" yields an empty but present query, so it can be told apart from no query.
  auto empty_query = parse_http_url("https://h/p?");
  ASSERT_TRUE(empty_query);
  EXPECT_TRUE(empty_query->query.has_value());
  auto user_only = parse_http_url("https://me@h/p");
  ASSERT_TRUE(user_only);
  EXPECT_EQ(user_only->username, "me");
  EXPECT_FALSE(user_only->password.has_value());
  // A non-HTTP URL still parses; only `is_http` reports it as foreign.
  auto other = parse_http_url("ssh://git@h/p");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->scheme, "ssh");
  EXPECT_FALSE(other->is_http());
}

}  // namespace
}  // namespace git_client::http
