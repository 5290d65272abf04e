/*
 * Tests for LongRunningProcess, a started child that the test talks to over its standard input and
 * output with write_all and read_exact, each bounded by a deadline. start returns a result holding
 * an owner; when that owner is dropped, the child is killed and reaped. The cases cover repeated
 * exchanges with one child, the working folder, the child's end and exit status, a silent child,
 * and a missing program. A run call with a folder argument is tested here too.
 */
#include "bounded_command/long_running_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bounded_command/bounded_command.hpp"

namespace {

using namespace std::chrono_literals;
using bounded_command::FailureKind;
using bounded_command::LongRunningProcess;
using Clock = std::chrono::steady_clock;

TEST(LongRunningProcess, ExchangesSeveralTimesOverOneProcess) {
  auto process = LongRunningProcess::start("cat", {}, "");
  ASSERT_TRUE(process) << process.error().message;
  // Both texts go through the same cat process, so each exchange must leave the pipes ready for
  // the next one.
  for (const std::string& text : {std::string("one"), std::string(100'000, 'x')}) {
    ASSERT_TRUE((*process)->write_all(text, Clock::now() + 10s));
    std::string back(text.size(), '\0');
    ASSERT_TRUE((*process)->read_exact(back.data(), back.size(), Clock::now() + 10s));
    EXPECT_EQ(back, text);
  }
}

TEST(LongRunningProcess, RunsInTheGivenFolderAndReportsItsEnd) {
  auto dir = std::filesystem::temp_directory_path();
  auto process = LongRunningProcess::start("sh", {"-c", "pwd; exit 7"}, dir.string());
  ASSERT_TRUE(process) << process.error().message;
  const std::string expected = std::filesystem::canonical(dir).string() + "\n";
  std::string seen(expected.size(), '\0');
  ASSERT_TRUE((*process)->read_exact(seen.data(), seen.size(), Clock::now() + 10s));
  EXPECT_EQ(seen, expected);
  char more = 0;
  // After the shell has exited, reading past its output fails with Io, not TimedOut.
  auto end = (*process)->read_exact(&more, 1, Clock::now() + 10s);
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().kind, FailureKind::Io);
  EXPECT_EQ((*process)->exit_status(Clock::now() + 10s), 7);
}

TEST(LongRunningProcess, SilenceEndsAtTheDeadlineAndTheProcessGoesWithItsOwner) {
  // exec turns the shell into sleep under the same process id, so the id echoed first is the
  // sleeper's.
  auto process = LongRunningProcess::start("sh", {"-c", "echo $$; exec sleep 30"}, "");
  ASSERT_TRUE(process) << process.error().message;
  char digits[16] = {};
  size_t used = 0;
  // Reads one byte at a time up to the newline, leaving at least one zero byte at the end for
  // stoi.
  while (used < sizeof digits - 1) {
    ASSERT_TRUE((*process)->read_exact(digits + used, 1, Clock::now() + 10s));
    if (digits[used++] == '\n') break;
  }
  const pid_t pid = std::stoi(digits);
  const auto start = Clock::now();
  char byte = 0;
  // sleep writes nothing, so the read ends at the 300 ms deadline.
  auto silent = (*process)->read_exact(&byte, 1, Clock::now() + 300ms);
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error().kind, FailureKind::TimedOut);
  EXPECT_LT(Clock::now() - start, 5s);
  process->reset();
  EXPECT_NE(::kill(pid, 0), 0);  // killed and reaped
}

TEST(LongRunningProcess, MissingProgramIsNotFound) {
  auto process = LongRunningProcess::start("no-such-program-for-this-test", {}, "");
  ASSERT_FALSE(process);
  EXPECT_EQ(process.error().kind, FailureKind::NotFound);
}

TEST(BoundedCommand, RunsInTheGivenFolder) {
  auto dir = std::filesystem::temp_directory_path();
  // Here the sixth argument is the working folder instead of Options.
  auto r = bounded_command::run("pwd", {}, "", 4096, 10s, dir.string());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->output, std::filesystem::canonical(dir).string() + "\n");
}

}  // namespace
