/*
 * Exercises LaunchArgs::parse, which splits an argument list using the names of the options that
 * take a value. A value option accepts "--name value" or "--name=value", and the framework
 * switches --keep-open, --demo and --help need no declaring. An ArgumentShape adds value-less
 * flags, a limit on positionals and a name for them. Failures come back as an error whose message
 * is compared word for word.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "varo_ui/launch.hpp"

namespace varo_ui::launch {
namespace {

// Only these two take values; anything else starting with '-' is an unknown option unless it is a
// framework switch.
const std::vector<std::string> kValueOptions = {"--stage-commit", "--shots-narrow"};

TEST(LaunchArgs, ValueOptionsTakeTheFollowingArgument) {
  // The following argument becomes the value even when it looks like an option, so "-m looks like
  // an option" is never parsed as -m.
  auto args = LaunchArgs::parse(
      {"--stage-commit", "-m looks like an option", "--shots-narrow=/tmp/a.png"}, kValueOptions);
  ASSERT_TRUE(args.has_value()) << args.error().message;
  EXPECT_EQ(args->value("--stage-commit"), "-m looks like an option");
  EXPECT_EQ(args->value("--shots-narrow"), "/tmp/a.png");
  EXPECT_EQ(args->value("--other"), std::nullopt);
  EXPECT_FALSE(args->keep_open());
  EXPECT_FALSE(args->demo());
}

TEST(LaunchArgs, EmptyValuesAndRepeats) {
  // An empty argument is still a value, "--shots-narrow=" sets an empty one, and a repeated option
  // keeps its last value, here "b".
  auto args = LaunchArgs::parse({"--stage-commit", "", "--shots-narrow=", "--shots-narrow", "b"},
                                kValueOptions);
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(args->value("--stage-commit"), "");
  EXPECT_EQ(args->value("--shots-narrow"), "b");  // the last one counts
}

TEST(LaunchArgs, FrameworkSwitches) {
  auto args = LaunchArgs::parse({"--keep-open", "--demo", "--help"}, kValueOptions);
  ASSERT_TRUE(args.has_value());
  EXPECT_TRUE(args->keep_open());
  EXPECT_TRUE(args->demo());
  EXPECT_TRUE(args->help());
  // An empty argument list parses without error.
  EXPECT_TRUE(LaunchArgs::parse({}, kValueOptions).has_value());
}

// With only the value-option list, no positional is allowed, and "=value" on a switch is refused
// rather than ignored.
TEST(LaunchArgs, Errors) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--stage-commit"}, "option --stage-commit needs a value"},
      {{"--shots"}, "unknown option --shots"},
      {{"-x"}, "unknown option -x"},
      {{"--keep-open=1"}, "option --keep-open takes no value"},
      {{"repo"}, "unexpected argument repo"},
  };
  for (const auto& [argv, message] : cases) {
    auto args = LaunchArgs::parse(argv, kValueOptions);
    ASSERT_FALSE(args.has_value()) << message;
    EXPECT_EQ(args.error().message, message);
  }
}

TEST(LaunchArgs, FlagsAndPositionals) {
  // Value options, extra flags, at most one positional and its name PATH, in that order.
  const ArgumentShape shape{kValueOptions, {"--version"}, 1, "PATH"};
  auto args = LaunchArgs::parse({"--version", "some/repo"}, shape);
  ASSERT_TRUE(args.has_value()) << args.error().message;
  EXPECT_TRUE(args->flag("--version"));
  EXPECT_FALSE(args->flag("--other"));
  EXPECT_EQ(args->positionals(), (std::vector<std::string>{"some/repo"}));
  // After "--" a path may start with '-'.
  auto dashed = LaunchArgs::parse({"--", "-odd folder"}, shape);
  ASSERT_TRUE(dashed.has_value()) << dashed.error().message;
  EXPECT_EQ(dashed->positionals(), (std::vector<std::string>{"-odd folder"}));

  // Refused: a second positional beyond the limit of one, even after "--"; a flag given a value;
  // and -v, which is not taken as short for --version.
  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"a", "b"}, "unexpected argument b"},
      {{"--version=1"}, "option --version takes no value"},
      {{"--", "a", "b"}, "unexpected argument b"},
      {{"-v"}, "unknown option -v"},
  };
  for (const auto& [argv, message] : refused) {
    auto parsed = LaunchArgs::parse(argv, shape);
    ASSERT_FALSE(parsed.has_value()) << message;
    EXPECT_EQ(parsed.error().message, message);
  }
}

}  // namespace
}  // namespace varo_ui::launch
