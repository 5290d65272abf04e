/*
 * Runs the built tool's url subcommand as a child process and checks what it prints. A URL that
 * parses gives one line of JSON with its components, an optional second argument serves as the
 * base, and a parse failure gives exit status 1 with "failure" on standard output. A wrong
 * argument count gives status 2.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "testing/process.hpp"

namespace git_client {
namespace {

// The arguments are taken by value so the binary path and subcommand can be put in front of the
// caller's list.
testing::ProcessResult run_url(std::vector<std::string> args) {
  args.insert(args.begin(), {GC_CLI_PATH, "url"});
  return testing::run_process(args);
}

TEST(UrlCli, PrintsTheComponentsAsOneJsonObject) {
  // The input mixes a percent-escape in the username, an uppercase IPv6 host, a non-default port
  // and an empty query: the escape is kept, the host is lowercased, and the bare "?" stays in href
  // while search is "" and has_query is true.
  const auto result = run_url({"ssh://us%65r@[2001:DB8::1]:2222/~/repo.git?"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const auto json = nlohmann::json::parse(result.out);
  const nlohmann::json expected = {
      {"href", "ssh://us%65r@[2001:db8::1]:2222/~/repo.git?"},
      {"origin", "null"},
      {"protocol", "ssh:"},
      {"username", "us%65r"},
      {"password", ""},
      {"host", "[2001:db8::1]:2222"},
      {"hostname", "[2001:db8::1]"},
      {"port", "2222"},
      {"pathname", "/~/repo.git"},
      {"search", ""},
      {"hash", ""},
      {"has_query", true},
      {"has_fragment", false},
  };
  EXPECT_EQ(json, expected);
  // The whole object must come on a single line ending in a newline.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << "one line";
}

TEST(UrlCli, ResolvesAgainstABase) {
  // Resolving "../x" against /a/b/c gives /a/x, and the default https port is dropped from the
  // result.
  const auto result = run_url({"../x?q#f", "https://Example.com:443/a/b/c"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  const auto json = nlohmann::json::parse(result.out);
  EXPECT_EQ(json["href"], "https://example.com/a/x?q#f");
  EXPECT_EQ(json["origin"], "https://example.com");
  EXPECT_EQ(json["search"], "?q");
  EXPECT_EQ(json["hash"], "#f");
  EXPECT_EQ(json["has_fragment"], true);
}

TEST(UrlCli, FailureIsReportedWithStatusOne) {
  // These are a relative reference with no base, a space in the host, a base that cannot be
  // parsed, and a host that cannot be parsed.
  const std::vector<std::vector<std::string>> cases = {
      {"relative/only"},
      {"http://exa mple/"},
      {"x", "not a base"},
      {"http://\xFF/"},
  };
  for (const auto& args : cases) {
    const auto result = run_url(args);
    EXPECT_EQ(result.exit_status, 1) << args[0];
    // A failure is reported on standard output, not only through the status.
    EXPECT_EQ(result.out, "failure\n") << args[0];
  }
}

TEST(UrlCli, InvalidUtf8IsData) {
  // Bytes that are not valid UTF-8 are accepted and percent-encoded instead of failing the parse.
  const auto result = run_url({"http://h/\xC3(\xFF"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(nlohmann::json::parse(result.out)["pathname"], "/%EF%BF%BD(%EF%BF%BD");
}

TEST(UrlCli, WrongArgumentCountShowsUsage) {
  EXPECT_EQ(run_url({}).exit_status, 2);
  EXPECT_EQ(run_url({"a", "b", "c"}).exit_status, 2);
}

}  // namespace
}  // namespace git_client
