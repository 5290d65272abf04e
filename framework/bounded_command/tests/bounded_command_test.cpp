/*
 * Tests for bounded_command::run, which starts a program with an argument list, writes the given
 * input to it and returns its output and exit status, or a failure whose FailureKind the tests
 * check. Each call passes an output byte limit and a time limit, and some pass Options for the
 * environment, standard error handling or keeping the output's tail. The cases cover literal
 * argument passing, input larger than a pipe buffer, start failures, the limit's exact edge, time
 * outs that must also end background children, signals and the environment.
 */
#include "bounded_command/bounded_command.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using bounded_command::FailureKind;
using bounded_command::run;

// The output cap most tests pass; only the limit tests produce output this large.
constexpr size_t kLimit = 65536;

TEST(BoundedCommand, RunsProgramFoundOnPathAndCapturesOutputAndStatus) {
  // printf writes no trailing newline, so the output must be exactly "a\nb", and exit 3 checks
  // that the status is passed through.
  auto r = run("sh", {"-c", "printf 'a\\nb'; exit 3"}, "", kLimit, 10s);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->exit_status, 3);
  EXPECT_EQ(r->output, "a\nb");
}

TEST(BoundedCommand, PassesArgumentsWithoutShellInterpretation) {
  // "$HOME" and "*" come back unchanged, which a shell would have expanded.
  auto r = run("printf", {"%s|", "$HOME", "a b", "*"}, "", kLimit, 10s);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->output, "$HOME|a b|*|");
}

TEST(BoundedCommand, WritesTheWholeInputAndClosesIt) {
  std::string input(1 << 20, 'x');  // larger than a pipe buffer
  input += "end\n";
  // wc counts until end of input, so the count equals 1 MiB plus 4 bytes only when every byte was
  // written and the input was then closed.
  auto r = run("wc", {"-c"}, input, kLimit, 10s);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(std::stoul(r->output), input.size());
}

TEST(BoundedCommand, ProgramThatIgnoresItsInputIsNotAnError) {
  std::string input(4 << 20, 'y');
  // true exits without reading its 4 MiB of input, so writing the rest fails; run must still
  // return the exit status.
  auto r = run("true", {}, input, kLimit, 10s);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->exit_status, 0);
}

TEST(BoundedCommand, MissingProgramIsADistinctStartFailure) {
  auto r = run("gc-no-such-program-4711", {}, "", kLimit, 10s);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, FailureKind::NotFound);
  // An absolute path that does not exist is NotFound, just like a name that the search path does
  // not find.
  auto abs = run("/nonexistent/dir/program", {}, "", kLimit, 10s);
  ASSERT_FALSE(abs.has_value());
  EXPECT_EQ(abs.error().kind, FailureKind::NotFound);
}

TEST(BoundedCommand, NonExecutableFileIsAStartFailure) {
  auto dir = std::filesystem::temp_directory_path() / "bc-test-noexec";
  std::filesystem::create_directories(dir);
  auto file = dir / "prog";
  std::ofstream(file) << "#!/bin/sh\necho hi\n";
  // Read permission only, so the file exists but cannot be executed, which must be StartFailed and
  // not NotFound.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  auto r = run(file.string(), {}, "", kLimit, 10s);
  // Removed before the assertions so that a failing one does not leave the directory behind.
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, FailureKind::StartFailed);
}

TEST(BoundedCommand, OutputAtTheLimitIsKeptOneByteMoreIsRefused) {
  // The limit is inclusive: 65536 bytes are kept and 65537 are refused.
  auto exact = run("head", {"-c", std::to_string(kLimit), "/dev/zero"}, "", kLimit, 10s);
  ASSERT_TRUE(exact.has_value()) << exact.error().message;
  EXPECT_EQ(exact->output.size(), kLimit);
  auto over = run("head", {"-c", std::to_string(kLimit + 1), "/dev/zero"}, "", kLimit, 10s);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().kind, FailureKind::OutputTooLarge);
}

TEST(BoundedCommand, EndlessOutputIsStoppedAtTheLimit) {
  // yes never ends, so this shows run stops at the limit instead of running into the time limit.
  auto r = run("yes", {}, "", kLimit, 10s);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, FailureKind::OutputTooLarge);
}

// True while a process with this id runs (a zombie waiting to be reaped does not count).
bool process_exists(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The state letter comes after the last ')' and a space; rfind is used because the command name
  // may itself contain ')'.
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

TEST(BoundedCommand, TimeOutEndsTheRunPromptly) {
  auto started = std::chrono::steady_clock::now();
  // The background sleep keeps the shell waiting for 30 s, so a result within 10 s shows the 500
  // ms limit was applied.
  auto r = run("sh", {"-c", "sleep 30 & echo $!; wait"}, "", kLimit, 500ms);
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, FailureKind::TimedOut);
  EXPECT_LT(took, 10s);
}

TEST(BoundedCommand, ProcessThatClosesOutputButKeepsRunningTimesOut) {
  // Standard output reaches end of file at once while the shell keeps sleeping, so end of output
  // alone must not end the run before the time limit.
  auto r = run("sh", {"-c", "exec >/dev/null; sleep 30"}, "", kLimit, 300ms);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, FailureKind::TimedOut);
}

TEST(BoundedCommand, BackgroundChildIsGoneAfterTimeOut) {
  auto dir = std::filesystem::temp_directory_path() / "bc-test-pgrp";
  std::filesystem::create_directories(dir);
  auto pidfile = dir / "pid";
  // The shell writes the background sleeper's process id to the file so that the test can check on
  // it after the time out.
  auto script = "sleep 30 & echo $! > '" + pidfile.string() + "'; wait";
  auto r = run("sh", {"-c", script}, "", kLimit, 500ms);
  ASSERT_FALSE(r.has_value());
  std::ifstream in(pidfile);
  pid_t sleeper = 0;
  in >> sleeper;
  std::filesystem::remove_all(dir);
  ASSERT_GT(sleeper, 0);
  // The sleeper is a child of the killed shell; init reaps it shortly after the kill.
  for (int i = 0; i < 200 && process_exists(sleeper); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(process_exists(sleeper));
}

TEST(BoundedCommand, SignalledProcessReportsNonZeroStatus) {
  // The shell kills itself with signal 9, which is reported as 128 + 9 = 137.
  auto r = run("sh", {"-c", "kill -9 $$"}, "", kLimit, 10s);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->exit_status, 128 + 9);
}

TEST(BoundedCommand, NoTimeLeftStartsNothing) {
  // A zero time limit fails with TimedOut without running the program.
  auto r = run("true", {}, "", kLimit, 0s);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, FailureKind::TimedOut);
}

TEST(BoundedCommand, SetsEnvironmentVariablesOnTopOfItsOwn) {
  ::setenv("GC_BOUNDED_KEPT", "kept", 1);
  ::setenv("GC_BOUNDED_REPLACED", "old", 1);
  bounded_command::Options options;
  // KEPT is inherited, REPLACED is overridden, and ADDED keeps its whole value "a=b".
  options.environment = {{"GC_BOUNDED_REPLACED", "new"}, {"GC_BOUNDED_ADDED", "a=b"}};
  auto r = run("sh",
               {"-c",
                "printf '%s|%s|%s' \"$GC_BOUNDED_KEPT\" \"$GC_BOUNDED_REPLACED\" "
                "\"$GC_BOUNDED_ADDED\""},
               "", kLimit, 10s, options);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->output, "kept|new|a=b");
}

TEST(BoundedCommand, StandardErrorIsDiscardedSeparatedOrInterleaved) {
  const std::vector<std::string> script{"-c", "echo out; echo err >&2; echo out2"};
  bounded_command::Options options;
  // Default options discard standard error.
  auto discarded = run("sh", script, "", kLimit, 10s, options);
  ASSERT_TRUE(discarded.has_value()) << discarded.error().message;
  EXPECT_EQ(discarded->output, "out\nout2\n");
  EXPECT_EQ(discarded->error_output, "");

  options.error_output = bounded_command::ErrorOutput::Separate;
  auto separate = run("sh", script, "", kLimit, 10s, options);
  ASSERT_TRUE(separate.has_value()) << separate.error().message;
  EXPECT_EQ(separate->output, "out\nout2\n");
  EXPECT_EQ(separate->error_output, "err\n");

  options.error_output = bounded_command::ErrorOutput::IntoOutput;
  auto together = run("sh", script, "", kLimit, 10s, options);
  ASSERT_TRUE(together.has_value()) << together.error().message;
  EXPECT_EQ(together->output, "out\nerr\nout2\n");
}

TEST(BoundedCommand, KeepsTheTailOfAnOutputOverTheLimitWhenAsked) {
  bounded_command::Options options;
  options.keep_output_tail = true;
  // The last 16 bytes are kept: "99999\n100000\nlast\n" is 18 bytes, so substr(2) leaves 16, and
  // output_cut is set instead of failing with OutputTooLarge.
  auto r = run("sh", {"-c", "seq 1 100000; echo last"}, "", 16, 10s, options);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_TRUE(r->output_cut);
  EXPECT_EQ(r->output, std::string("99999\n100000\nlast\n").substr(2));
  // "fits\n" is 5 bytes, under the 16-byte limit, so nothing is cut.
  auto small = run("echo", {"fits"}, "", 16, 10s, options);
  ASSERT_TRUE(small.has_value()) << small.error().message;
  EXPECT_FALSE(small->output_cut);
  EXPECT_EQ(small->output, "fits\n");
}

}  // namespace
