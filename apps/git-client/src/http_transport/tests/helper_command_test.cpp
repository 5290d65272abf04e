#include "http_transport/helper_command.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace git_client::http {
namespace {

using Words = std::vector<std::string>;

struct SplitCase {
  const char* helper;
  const char* shell_command;  // nullptr: splitting fails with `error`
  Words direct;
  const char* error = nullptr;
};

TEST(HelperCommand, SplitsTheThreeForms) {
  const SplitCase cases[] = {
      {"store", "git credential-store get", {"git", "credential-store", "get"}},
      {"  store --file ~/.creds  ",
       "git credential-store --file ~/.creds get",
       {"git", "credential-store", "--file", "~/.creds", "get"}},
      {"cache --timeout=30",
       "git credential-cache --timeout=30 get",
       {"git", "credential-cache", "--timeout=30", "get"}},
      {"/usr/bin/helper --a 'b c'",
       "/usr/bin/helper --a 'b c' get",
       {"/usr/bin/helper", "--a", "b c", "get"}},
      {"'/opt/my helper' x", "'/opt/my helper' x get", {"/opt/my helper", "x", "get"}},
      {"\"/opt/a\\\"b\" y", "\"/opt/a\\\"b\" y get", {"/opt/a\"b", "y", "get"}},
      {"!f() { echo password=x; }; f", "f() { echo password=x; }; f get", {}},
      {" !echo", "git credential-!echo get", {"git", "credential-!echo", "get"}},
      {"C:/Program Files/helper.exe --x",
       "'C:/Program' Files/helper.exe --x get",
       {"C:/Program", "Files/helper.exe", "--x", "get"}},
      {"\"C:\\Program Files\\h.exe\" --x",
       "'C:\\Program Files\\h.exe' --x get",
       {"C:\\Program Files\\h.exe", "--x", "get"}},
      {"'//server/share/it''s' a",
       nullptr,
       {},
       "Git helper executable quote must end at an argument boundary"},
      {"'\\\\srv\\h.exe' a", "'\\\\srv\\h.exe' a get", {"\\\\srv\\h.exe", "a", "get"}},
      {"\"C:/a b\"x", nullptr, {}, "Git helper executable quote must end at an argument boundary"},
      {"\"C:/a b", nullptr, {}, "unterminated Git helper executable quote"},
      {"store 'unclosed", nullptr, {}, "invalid quoting in Git credential helper"},
      {"store trailing\\", nullptr, {}, "invalid quoting in Git credential helper"},
      {"   ", nullptr, {}, "empty Git credential helper"},
      {"''", "git credential-'' get", {"git", "credential-", "get"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.helper);
    auto command = split_helper_command(c.helper);
    if (c.shell_command == nullptr) {
      ASSERT_FALSE(command.has_value());
      EXPECT_EQ(command.error().message, c.error);
      EXPECT_EQ(command.error().code, -1);
      continue;
    }
    ASSERT_TRUE(command.has_value()) << command.error().message;
    EXPECT_EQ(command->shell_command, c.shell_command);
    EXPECT_EQ(command->direct_command, c.direct);
    EXPECT_EQ(command->shell_snippet, c.helper[0] == '!');
  }
}

TEST(HelperCommand, SplitsShellWords) {
  struct Case {
    const char* text;
    std::optional<Words> words;
  };
  const Case cases[] = {
      {"a b\tc\nd", Words{"a", "b", "c", "d"}},
      {"'a b'c \"d e\"", Words{"a bc", "d e"}},
      {"a\\ b", Words{"a b"}},
      {"\"\\$x \\a\"", Words{"$x \\a"}},
      {"'\\n'", Words{"\\n"}},
      {"''  \"\"", Words{"", ""}},
      {"a\\\nb", Words{"ab"}},
      {"", Words{}},
      {"\"open", std::nullopt},
      {"'open", std::nullopt},
      {"end\\", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split_shell_words(c.text), c.words);
  }
}

TEST(HelperCommand, ExpansionScanFollowsQuoting) {
  struct Case {
    const char* command;
    bool expands;
  };
  const Case cases[] = {
      {"/usr/bin/helper --x get", false},
      {"/usr/bin/helper $HOME get", true},
      {"/usr/bin/helper '$HOME' get", false},
      {"/usr/bin/helper \"$HOME\" get", true},
      {"/usr/bin/helper \\$HOME get", false},
      {"/usr/bin/helper `id` get", true},
      {"/usr/bin/helper \"`id`\" get", true},
      {"a | b", true},
      {"a ; b", true},
      {"a '|;&' b", false},
      {"a \"|;&*?\" b", false},
      {"a > f", true},
      {"a < f", true},
      {"a && b", true},
      {"(a)", true},
      {"a*", true},
      {"a?", true},
      {"a[1]", true},
      {"~/bin/helper", true},
      {"a\\~b", false},
      {"a \"b\\\"$c\"", true},
      {"a 'b\\' c", false},
      {"git credential-store --file=/tmp/x get", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(requires_shell_expansion(c.command), c.expands);
  }
}

TEST(HelperCommand, RecognisesAbsolutePaths) {
  EXPECT_TRUE(is_absolute_helper_path("/usr/bin/x"));
  EXPECT_TRUE(is_absolute_helper_path("C:/x"));
  EXPECT_TRUE(is_absolute_helper_path("c:\\x"));
  EXPECT_TRUE(is_absolute_helper_path("\\\\srv\\x"));
  EXPECT_TRUE(is_absolute_helper_path("//srv/x"));
  EXPECT_FALSE(is_absolute_helper_path("bin/x"));
  EXPECT_FALSE(is_absolute_helper_path("C:x"));
  EXPECT_FALSE(is_absolute_helper_path("1:/x"));
  EXPECT_FALSE(is_absolute_helper_path("store"));
}

}  // namespace
}  // namespace git_client::http
