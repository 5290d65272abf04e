#include "http_transport/credential_scope.hpp"

#include <gtest/gtest.h>

#include "http_transport/tests/config_files.hpp"

namespace git_client::http {
namespace {

using test::ConfigFiles;
using Strings = std::vector<std::string>;

CredentialScope scope_of(const ConfigFiles& config, const std::string& url) {
  auto scope = build_credential_scope(config.get(), url);
  EXPECT_TRUE(scope.has_value()) << scope.error().message;
  EXPECT_TRUE(scope->has_value());
  return **scope;
}

TEST(CredentialScope, PrefixesGoFromGeneralToSpecific) {
  EXPECT_EQ(credential_key_prefixes("https://h", "https://h/r.git"),
            (Strings{"credential", "credential.https://h", "credential.https://h/r.git"}));
  // The URL prefix is left out when it is the origin prefix again.
  EXPECT_EQ(credential_key_prefixes("https://h", "https://h"),
            (Strings{"credential", "credential.https://h"}));
}

TEST(CredentialScope, HelperListsFollowPrefixAndFileOrder) {
  struct Case {
    const char* name;
    const char* global;
    const char* local;
    Strings helpers;
  };
  const Case cases[] = {
      {"none", "", "", {}},
      {"one", "[credential]\n\thelper = store\n", "", {"store"}},
      {"multi-valued in order", "[credential]\n\thelper = a\n\thelper = b\n", "", {"a", "b"}},
      {"global then local",
       "[credential]\n\thelper = a\n",
       "[credential]\n\thelper = b\n",
       {"a", "b"}},
      {"empty local value clears global",
       "[credential]\n\thelper = store\n",
       "[credential]\n\thelper =\n",
       {}},
      {"origin helper after a clear is used",
       "[credential]\n\thelper = store\n[credential \"https://example.com\"]\n\thelper = o\n",
       "[credential]\n\thelper =\n",
       {"o"}},
      {"empty url-scoped value clears general ones",
       "[credential]\n\thelper = a\n[credential \"https://example.com\"]\n\thelper = b\n"
       "[credential \"https://example.com/team/repo.git\"]\n\thelper =\n\thelper = c\n",
       "",
       {"c"}},
      {"url-scoped after origin-scoped",
       "[credential \"https://example.com/team/repo.git\"]\n\thelper = u\n"
       "[credential \"https://example.com\"]\n\thelper = o\n[credential]\n\thelper = g\n",
       "",
       {"g", "o", "u"}},
      {"other hosts ignored", "[credential \"https://other.example\"]\n\thelper = x\n", "", {}},
      {"default port written out matches origin without port",
       "[credential \"https://example.com:443\"]\n\thelper = x\n",
       "",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigFiles config(c.global, c.local);
    auto scope = scope_of(config, "https://example.com/team/repo.git");
    EXPECT_EQ(scope.helpers, c.helpers);
  }
}

TEST(CredentialScope, HostAndOriginCarryOnlyNonDefaultPorts) {
  ConfigFiles config(
      "[credential \"https://example.com\"]\n\thelper = plain\n"
      "[credential \"https://example.com:8443\"]\n\thelper = port\n");
  auto plain = scope_of(config, "https://example.com:443/r.git");
  EXPECT_EQ(plain.host, "example.com");
  EXPECT_EQ(plain.protocol, "https");
  EXPECT_EQ(plain.helpers, Strings{"plain"});
  auto port = scope_of(config, "https://example.com:8443/r.git");
  EXPECT_EQ(port.host, "example.com:8443");
  EXPECT_EQ(port.helpers, Strings{"port"});
}

TEST(CredentialScope, UserNameFromUrlOrMostSpecificPrefix) {
  ConfigFiles config(
      "[credential]\n\tusername = general\n"
      "[credential \"https://example.com\"]\n\tusername = origin\n",
      "[credential \"https://example.com/only/this.git\"]\n\tusername = exact\n");
  EXPECT_EQ(scope_of(config, "https://example.com/r.git").username, "origin");
  EXPECT_EQ(scope_of(config, "https://example.com/only/this.git").username, "exact");
  EXPECT_EQ(scope_of(config, "https://other.example/r.git").username, "general");
  EXPECT_EQ(scope_of(config, "https://me@example.com/r.git").username, "me");
  EXPECT_EQ(scope_of(config, "https://me%40corp.example@example.com/r.git").username,
            "me@corp.example");
  ConfigFiles empty("");
  EXPECT_EQ(scope_of(empty, "https://example.com/r.git").username, std::nullopt);
}

TEST(CredentialScope, UseHttpPathFromMostSpecificPrefix) {
  ConfigFiles config(
      "[credential]\n\tuseHttpPath = true\n"
      "[credential \"https://example.com\"]\n\tuseHttpPath = false\n");
  EXPECT_EQ(scope_of(config, "https://example.com/team/r.git").path, std::nullopt);
  EXPECT_EQ(scope_of(config, "https://other.example//team/r.git").path, "team/r.git");
  ConfigFiles none("");
  EXPECT_EQ(scope_of(none, "https://example.com/team/r.git").path, std::nullopt);
}

TEST(CredentialScope, InvalidHelperTextIsRefused) {
  ConfigFiles config("[credential]\n\thelper = \xff\xfe\n");
  auto scope = build_credential_scope(config.get(), "https://example.com/r.git");
  ASSERT_FALSE(scope.has_value());
  EXPECT_EQ(scope.error().message, "Git credential helper is not valid text");
}

TEST(CredentialScope, RemoteAndPushUrlGiveOneScopeEach) {
  ConfigFiles config("");
  auto one = build_credential_scopes(config.get(), "https://h/r.git", std::nullopt);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ(one->front().remote_url, "https://h/r.git");

  auto same = build_credential_scopes(config.get(), "https://h/r.git", "https://h/r.git");
  ASSERT_TRUE(same);
  ASSERT_EQ(same->size(), 2u);
  EXPECT_EQ((*same)[0].remote_url, (*same)[1].remote_url);

  auto mixed = build_credential_scopes(config.get(), "git@h:r.git", "HTTP://H/push.git");
  ASSERT_TRUE(mixed);
  ASSERT_EQ(mixed->size(), 1u);
  EXPECT_EQ(mixed->front().remote_url, "HTTP://H/push.git");
  EXPECT_EQ(mixed->front().protocol, "http");
  EXPECT_EQ(mixed->front().host, "h");

  auto unparsable = build_credential_scopes(config.get(), "https://", std::nullopt);
  ASSERT_TRUE(unparsable);
  EXPECT_TRUE(unparsable->empty());
}

}  // namespace
}  // namespace git_client::http
