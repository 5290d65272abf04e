#include "http_transport/credential_helper.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "testing/temp_repo.hpp"

namespace git_client::http {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

CredentialScope scope_with(std::vector<std::string> helpers) {
  CredentialScope scope;
  scope.remote_url = "https://example.com/r.git";
  scope.protocol = "https";
  scope.host = "example.com";
  scope.helpers = std::move(helpers);
  return scope;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_script(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  fs::permissions(path, fs::perms::owner_all);
}

TEST(CredentialHelper, RequestTextListsTheKnownFields) {
  auto scope = scope_with({});
  EXPECT_EQ(credential_request_text(scope, std::nullopt), "protocol=https\nhost=example.com\n\n");
  scope.host = "example.com:8443";
  scope.path = "team/r.git";
  EXPECT_EQ(credential_request_text(scope, "me"),
            "protocol=https\nhost=example.com:8443\npath=team/r.git\nusername=me\n\n");
}

TEST(CredentialHelper, AnswerTakesTheFirstValueOfEachKind) {
  auto answer = parse_helper_answer(
      "quit=0\nusername=alice\r\npassword=p=w\nusername=bob\npassword=other\nxusername=z");
  EXPECT_EQ(answer.username, "alice");
  EXPECT_EQ(answer.password, "p=w");
  auto empty = parse_helper_answer("");
  EXPECT_FALSE(empty.username || empty.password);
}

TEST(CredentialHelper, ShellSnippetGivesUserAndPassword) {
  auto creds = obtain_credentials(
      scope_with({"!f() { echo username=alice; echo password=s3cret; }; f"}), 180s);
  ASSERT_TRUE(creds.has_value()) << creds.error().message;
  EXPECT_EQ(creds->username, "alice");
  EXPECT_EQ(creds->password, "s3cret");
}

TEST(CredentialHelper, SnippetReceivesRequestAndVerb) {
  testing::TempDir dir;
  auto log = dir.path() / "request";
  auto scope = scope_with({"!f() { echo \"$1\" > '" + log.string() + ".verb'; cat > '" +
                           log.string() + "'; echo password=x; }; f"});
  scope.username = "carol";
  scope.path = "r.git";
  auto creds = obtain_credentials(scope, 180s);
  ASSERT_TRUE(creds.has_value()) << creds.error().message;
  EXPECT_EQ(read_file(log), "protocol=https\nhost=example.com\npath=r.git\nusername=carol\n\n");
  EXPECT_EQ(read_file(log.string() + ".verb"), "get\n");
}

TEST(CredentialHelper, ValuesCombineAcrossHelpersAndFailingHelpersAreSkipped) {
  auto creds = obtain_credentials(
      scope_with({"!echo password=never; exit 1; :", "!echo password=first; echo username=one; :",
                  "!echo username=second; :"}),
      180s);
  ASSERT_TRUE(creds.has_value()) << creds.error().message;
  EXPECT_EQ(creds->password, "first");
  EXPECT_EQ(creds->username, "one");

  auto split =
      obtain_credentials(scope_with({"!echo password=pw; :", "!echo username=bob; :"}), 180s);
  ASSERT_TRUE(split.has_value()) << split.error().message;
  EXPECT_EQ(split->password, "pw");
  EXPECT_EQ(split->username, "bob");
}

TEST(CredentialHelper, ScopeUserNameIsSentAndNeverReplaced) {
  testing::TempDir dir;
  auto log = dir.path() / "requests";
  auto scope = scope_with({"!cat >> '" + log.string() + "'; echo username=other; :",
                           "!cat >> '" + log.string() + "'; echo password=pw; :"});
  scope.username = "fixed";
  auto creds = obtain_credentials(scope, 180s);
  ASSERT_TRUE(creds.has_value()) << creds.error().message;
  EXPECT_EQ(creds->username, "fixed");
  const std::string request = "protocol=https\nhost=example.com\nusername=fixed\n\n";
  EXPECT_EQ(read_file(log), request + request);
}

TEST(CredentialHelper, HelperUserNameIsSentToLaterHelpers) {
  testing::TempDir dir;
  auto log = dir.path() / "second";
  auto creds = obtain_credentials(
      scope_with({"!echo username=dave; :", "!cat > '" + log.string() + "'; echo password=pw; :"}),
      180s);
  ASSERT_TRUE(creds.has_value()) << creds.error().message;
  EXPECT_EQ(read_file(log), "protocol=https\nhost=example.com\nusername=dave\n\n");
}

TEST(CredentialHelper, AttemptFailures) {
  struct Case {
    const char* name;
    std::vector<std::string> helpers;
    std::optional<std::string> username;
    const char* message;
  };
  const Case cases[] = {
      {"no helpers", {}, std::nullopt, "authentication failed: configure a Git credential helper"},
      {"only a user name",
       {"!echo username=u; :"},
       std::nullopt,
       "authentication failed: configure a Git credential helper"},
      {"all helpers fail",
       {"!exit 3", "!exit 4"},
       std::nullopt,
       "authentication failed: configure a Git credential helper"},
      {"line feed in scope user name",
       {"!echo password=x; :"},
       std::string("a\nb"),
       "invalid credential username"},
      {"NUL in helper user name",
       {"!printf 'username=a\\000b\\n'; :", "!echo password=x"},
       std::nullopt,
       "invalid credential username"},
      {"carriage return in final user name",
       {"!printf 'username=a\\rb\\npassword=x\\n'; :"},
       std::nullopt,
       "invalid credential username"},
      {"invalid UTF-8",
       {"!printf 'username=\\377\\npassword=x\\n'; :"},
       std::nullopt,
       "Git credential helper returned invalid text"},
      {"megabytes of output",
       {"!head -c 3000000 /dev/zero; :"},
       std::nullopt,
       "Git credential helper failed or timed out"},
      {"endless output",
       {"!yes password=x"},
       std::nullopt,
       "Git credential helper failed or timed out"},
      {"bad quoting", {"store 'x"}, std::nullopt, "invalid quoting in Git credential helper"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto scope = scope_with(c.helpers);
    scope.username = c.username;
    auto creds = obtain_credentials(scope, 180s);
    ASSERT_FALSE(creds.has_value());
    EXPECT_EQ(creds.error().message, c.message);
    EXPECT_EQ(creds.error().code, -1);
    EXPECT_EQ(creds.error().error_class, 0);
  }
}

TEST(CredentialHelper, LineFeedUserNameStartsNoHelper) {
  testing::TempDir dir;
  auto marker = dir.path() / "ran";
  auto scope = scope_with({"!touch '" + marker.string() + "'; echo password=x"});
  scope.username = "evil\nhost=other";
  auto creds = obtain_credentials(scope, 180s);
  ASSERT_FALSE(creds.has_value());
  EXPECT_FALSE(fs::exists(marker));
}

TEST(CredentialHelper, SleepingHelperTimesOutWithinTheAttemptLimit) {
  auto started = std::chrono::steady_clock::now();
  auto creds = obtain_credentials(scope_with({"!sleep 30; :"}), 1s);
  ASSERT_FALSE(creds.has_value());
  EXPECT_EQ(creds.error().message, "Git credential helper failed or timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

TEST(CredentialHelper, NoTimeLeftForALaterHelper) {
  auto creds = obtain_credentials(scope_with({"!exit 1", "!echo password=x"}), 0s);
  ASSERT_FALSE(creds.has_value());
  EXPECT_EQ(creds.error().message, "Git credential helper timed out");
}

TEST(CredentialHelper, NamedHelperRunsGitCredentialStore) {
  testing::isolated_home();
  testing::TempDir dir;
  auto store = dir.path() / "creds";
  std::ofstream(store) << "https://erin:st%40re@example.com\n";
  auto creds = obtain_credentials(scope_with({"store --file '" + store.string() + "'"}), 180s);
  ASSERT_TRUE(creds.has_value()) << creds.error().message;
  EXPECT_EQ(creds->username, "erin");
  EXPECT_EQ(creds->password, "st@re");
}

// Runs `body` with PATH pointing at a folder that holds only `git`, so that no "sh" is found.
template <class F>
void without_shell(const fs::path& dir, F body) {
  fs::create_directories(dir / "bin");
  fs::create_symlink("/usr/bin/git", dir / "bin" / "git");
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (dir / "bin").c_str(), 1);
  body();
  setenv("PATH", old_path.c_str(), 1);
}

TEST(CredentialHelper, WithoutShellPlainCommandsRunDirectly) {
  testing::isolated_home();
  testing::TempDir dir;
  auto helper = dir.path() / "helper";
  // The script names its interpreter by absolute path, so it runs without a PATH lookup.
  write_script(
      helper,
      "while read l; do [ -z \"$l\" ] && break; done; echo username=u; echo password=\"$1-$2\"\n");
  auto store = dir.path() / "creds";
  std::ofstream(store) << "https://frank:pw@example.com\n";
  without_shell(dir.path(), [&] {
    auto direct = obtain_credentials(scope_with({helper.string() + " 'a b'"}), 180s);
    ASSERT_TRUE(direct.has_value()) << direct.error().message;
    EXPECT_EQ(direct->password, "a b-get");

    auto named = obtain_credentials(scope_with({"store --file=" + store.string()}), 180s);
    ASSERT_TRUE(named.has_value()) << named.error().message;
    EXPECT_EQ(named->username, "frank");

    auto expansion = obtain_credentials(scope_with({helper.string() + " $HOME"}), 180s);
    ASSERT_FALSE(expansion.has_value());
    EXPECT_EQ(expansion.error().message,
              "configured Git credential helper requires an installed shell for expansion");

    auto snippet = obtain_credentials(scope_with({"!echo password=x"}), 180s);
    ASSERT_FALSE(snippet.has_value());
    EXPECT_EQ(snippet.error().message, "Git credential helper failed or timed out");
  });
}

}  // namespace
}  // namespace git_client::http
