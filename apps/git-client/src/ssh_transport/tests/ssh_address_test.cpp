#include "ssh_transport/ssh_address.hpp"

#include <gtest/gtest.h>

#include "testing/scoped_env.hpp"
#include <stdlib.h>

#include <optional>
#include <string>

namespace git_client {
namespace {

// Sets or removes an environment variable for one scope.
using testing::ScopedEnv;

struct Expected {
  std::string username, host;
  uint16_t port;
  std::string path, command;
};

void expect_target(std::string_view address, const Expected& expected,
                   SmartService service = SmartService::UploadPackLs,
                   const std::optional<std::string>& configured = std::nullopt) {
  auto target = parse_ssh_address(address, service, configured);
  ASSERT_TRUE(target) << address << ": " << target.error().text();
  EXPECT_EQ(target->username, expected.username) << address;
  EXPECT_EQ(target->host, expected.host) << address;
  EXPECT_EQ(target->port, expected.port) << address;
  EXPECT_EQ(target->path, expected.path) << address;
  EXPECT_EQ(target->command, expected.command) << address;
}

std::string error_of(std::string_view address,
                     const std::optional<std::string>& configured = std::nullopt) {
  auto target = parse_ssh_address(address, SmartService::UploadPackLs, configured);
  return target ? "<accepted>" : target.error().text();
}

TEST(SshAddress, AcceptedForms) {
  ScopedEnv user("USER", "envuser");
  expect_target("git@host:group/repo.git",
                {"git", "host", 22, "group/repo.git", "git-upload-pack 'group/repo.git'"});
  expect_target("host:repo", {"envuser", "host", 22, "repo", "git-upload-pack 'repo'"});
  expect_target("a@b@host:repo", {"a@b", "host", 22, "repo", "git-upload-pack 'repo'"});
  expect_target("git@[2001:db8::1]:repo.git",
                {"git", "2001:db8::1", 22, "repo.git", "git-upload-pack 'repo.git'"});
  expect_target("[2001:db8::1]:repo",
                {"envuser", "2001:db8::1", 22, "repo", "git-upload-pack 'repo'"});
  expect_target("host:a:b", {"envuser", "host", 22, "a:b", "git-upload-pack 'a:b'"});
  expect_target("ssh://git@host:2222/~/repo.git",
                {"git", "host", 2222, "~/repo.git", "git-upload-pack '~/repo.git'"});
  expect_target("ssh://git@host/~user/repo.git",
                {"git", "host", 22, "~user/repo.git", "git-upload-pack '~user/repo.git'"});
  expect_target("ssh://git@host/srv/repo.git",
                {"git", "host", 22, "/srv/repo.git", "git-upload-pack '/srv/repo.git'"});
  expect_target("ssh://us%65r@host/r%20x", {"user", "host", 22, "/r x", "git-upload-pack '/r x'"});
  expect_target("git+ssh://g@h/p", {"g", "h", 22, "/p", "git-upload-pack '/p'"});
  expect_target("SSH+GIT://g@h/p", {"g", "h", 22, "/p", "git-upload-pack '/p'"});
  expect_target("ssh://g@[2001:db8::1]:2200/p",
                {"g", "2001:db8::1", 2200, "/p", "git-upload-pack '/p'"});
  expect_target("host:it's.git",
                {"envuser", "host", 22, "it's.git", "git-upload-pack 'it'\\''s.git'"});
  expect_target("git@host:/srv/git/a'b.git",
                {"git", "host", 22, "/srv/git/a'b.git", "git-receive-pack '/srv/git/a'\\''b.git'"},
                SmartService::ReceivePack);
}

TEST(SshAddress, ServicesNameTheirCommand) {
  EXPECT_EQ(ssh_service_command(SmartService::UploadPackLs), "git-upload-pack");
  EXPECT_EQ(ssh_service_command(SmartService::UploadPack), "git-upload-pack");
  EXPECT_EQ(ssh_service_command(SmartService::ReceivePackLs), "git-receive-pack");
  EXPECT_EQ(ssh_service_command(SmartService::ReceivePack), "git-receive-pack");
}

TEST(SshAddress, RefusedAddresses) {
  ScopedEnv user("USER", "envuser");
  struct Row {
    std::string address;
    std::string message;
  };
  const Row rows[] = {
      {"host:dir[1]", "SSH remote must have host:path or ssh:// form"},
      {"[2001:db8::1]/repo", "SSH remote must have host:path or ssh:// form"},
      {"just-a-name", "SSH remote must have host:path or ssh:// form"},
      {"ssh://host/repo?x", "unsupported SSH URL components"},
      {"ssh://host/repo?", "unsupported SSH URL components"},
      {"ssh://host/repo#", "unsupported SSH URL components"},
      {"ssh://user:secret@host/repo", "unsupported SSH URL components"},
      {"ftp://host/repo", "unsupported SSH URL components"},
      {"https://host/repo", "unsupported SSH URL components"},
      {"ssh://host/%ZZ", "invalid percent escape in SSH URL"},
      {"ssh://host/%4", "invalid percent escape in SSH URL"},
      {"ssh://host/%", "invalid percent escape in SSH URL"},
      {"ssh://host/%FF", "SSH URL is not UTF-8"},
      {"ssh://%FF@host/x", "SSH URL is not UTF-8"},
      {"ssh://host:99999/repo", "invalid SSH URL"},
      {"ssh://ho st/r", "invalid SSH URL"},
      {"host:-x", "invalid SSH host, username, or repository path"},
      {"-oProxyCommand=x:repo", "invalid SSH host, username, or repository path"},
      {"-user@host:repo", "invalid SSH host, username, or repository path"},
      {"ssh://-user@host/x", "invalid SSH host, username, or repository path"},
      {"ssh://%2Duser@host/x", "invalid SSH host, username, or repository path"},
      {"ssh://-host/x", "invalid SSH host, username, or repository path"},
      {"ssh://host/-x", "<accepted>"},
      {"host:", "invalid SSH host, username, or repository path"},
      {":repo", "invalid SSH host, username, or repository path"},
      {"git@:repo", "invalid SSH host, username, or repository path"},
      {"ssh://host", "invalid SSH host, username, or repository path"},
      {"ssh://git@host/", "<accepted>"},
      {"host:a\nb", "invalid SSH host, username, or repository path"},
      {"host:a\tb", "invalid SSH host, username, or repository path"},
      {"ho\x7fst:repo", "invalid SSH host, username, or repository path"},
      {"host:a\xc2\x85z", "invalid SSH host, username, or repository path"},
      {"us\x1b"
       "er@host:repo",
       "invalid SSH host, username, or repository path"},
      {"ssh://host/a%0Ab", "invalid SSH host, username, or repository path"},
      {"ssh://us%0Aer@host/a", "invalid SSH host, username, or repository path"},
      {"ssh://host/a%C2%9Fb", "invalid SSH host, username, or repository path"},
      {"host:a\xff", "invalid SSH host, username, or repository path"},
  };
  for (const auto& row : rows) EXPECT_EQ(error_of(row.address), row.message) << row.address;
}

TEST(SshAddress, LeadingDashIsRefusedInEveryComponent) {
  EXPECT_EQ(error_of("git@host:-upload"), "invalid SSH host, username, or repository path");
  EXPECT_EQ(error_of("git@-host:r"), "invalid SSH host, username, or repository path");
  EXPECT_EQ(error_of("host:r", "-configured"), "invalid SSH host, username, or repository path");
  // The URL path keeps its "/", so only a home-relative or scp-like path can begin with "-".
  EXPECT_EQ(error_of("ssh://git@host/-x"), "<accepted>");
}

TEST(SshAddress, UserNameFallsBackToConfigurationThenUserThenUsername) {
  {
    ScopedEnv user("USER", "envuser");
    ScopedEnv username("USERNAME", "winuser");
    expect_target("host:r", {"configured", "host", 22, "r", "git-upload-pack 'r'"},
                  SmartService::UploadPackLs, "configured");
    expect_target("host:r", {"envuser", "host", 22, "r", "git-upload-pack 'r'"},
                  SmartService::UploadPackLs, "");
    expect_target("given@host:r", {"given", "host", 22, "r", "git-upload-pack 'r'"},
                  SmartService::UploadPackLs, "configured");
  }
  {
    ScopedEnv user("USER", std::nullopt);
    ScopedEnv username("USERNAME", "winuser");
    expect_target("host:r", {"winuser", "host", 22, "r", "git-upload-pack 'r'"});
  }
  {
    ScopedEnv user("USER", "bad\xff");
    ScopedEnv username("USERNAME", "winuser");
    expect_target("host:r", {"winuser", "host", 22, "r", "git-upload-pack 'r'"});
  }
  {
    ScopedEnv user("USER", "");
    ScopedEnv username("USERNAME", "winuser");
    EXPECT_EQ(error_of("host:r"), "invalid SSH host, username, or repository path");
  }
  {
    ScopedEnv user("USER", std::nullopt);
    ScopedEnv username("USERNAME", std::nullopt);
    EXPECT_EQ(error_of("host:r"), "SSH remote needs a username");
    EXPECT_EQ(error_of("ssh://host/r"), "SSH remote needs a username");
    EXPECT_EQ(error_of("ssh://@host/r"), "SSH remote needs a username");
  }
}

TEST(SshAddress, UrlComponentsWithoutHost) {
  SshUrlComponents url;
  url.scheme = "ssh";
  url.username = "git";
  url.path = "/r";
  auto target = ssh_target_from_url(url, SmartService::UploadPackLs, std::nullopt);
  ASSERT_FALSE(target);
  EXPECT_EQ(target.error().text(), "SSH URL has no host");
  auto refused = ssh_target_from_url(std::nullopt, SmartService::UploadPackLs, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "invalid SSH URL");
}

TEST(SshAddress, PercentDecoding) {
  struct Row {
    std::string input;
    std::string result;
  };
  const Row rows[] = {
      {"", ""},
      {"plain", "plain"},
      {"%41%62", "Ab"},
      {"%c3%A9", "\xc3\xa9"},
      {"100%25", "100%"},
      {"%", "invalid percent escape in SSH URL"},
      {"%a", "invalid percent escape in SSH URL"},
      {"%g0", "invalid percent escape in SSH URL"},
      {"%0g", "invalid percent escape in SSH URL"},
      {"%C3", "SSH URL is not UTF-8"},
      {"%ED%A0%80", "SSH URL is not UTF-8"},
  };
  for (const auto& row : rows) {
    auto decoded = percent_decode_component(row.input);
    EXPECT_EQ(decoded ? *decoded : decoded.error().text(), row.result) << row.input;
  }
}

TEST(SshAddress, QuotingForTheRemoteShell) {
  EXPECT_EQ(quote_remote_path("repo.git"), "'repo.git'");
  EXPECT_EQ(quote_remote_path("it's"), "'it'\\''s'");
  EXPECT_EQ(quote_remote_path("''"), "''\\'''\\'''");
  EXPECT_EQ(quote_remote_path("$(rm -rf x) `y` \"z\""), "'$(rm -rf x) `y` \"z\"'");
}

}  // namespace
}  // namespace git_client
