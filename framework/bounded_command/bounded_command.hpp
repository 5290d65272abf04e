#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bounded_command {

// How a run went wrong. NotFound is kept apart from other start failures so that a caller can
// fall back to another way of running the same command.
enum class FailureKind {
  NotFound,        // no executable of that name on PATH (or at the given path)
  StartFailed,     // found but could not be started, or the pipes could not be set up
  TimedOut,        // still running when the time ran out; the process group was killed
  OutputTooLarge,  // wrote more than the output limit to standard output; killed
  Io,              // reading its output or waiting for it failed
};

struct Failure {
  FailureKind kind;
  std::string message;  // short English description, without the command's input or output
};

struct Finished {
  // The exit code, or 128 + signal number when the process was ended by a signal.
  int exit_status = 0;
  std::string output;  // everything written to standard output, at most the limit
  // Standard error when Options::error_output is Separate, its last `output_limit` bytes.
  std::string error_output;
  bool output_cut = false;  // Options::keep_output_tail dropped the beginning of the output
};

// Where a run sends the program's standard error.
enum class ErrorOutput {
  Discard,     // /dev/null
  Separate,    // captured into Finished::error_output
  IntoOutput,  // the same pipe as standard output, interleaved as written
};

// Less common ways to run a program.
struct Options {
  std::string working_directory;  // non-empty: the program's current folder
  // Variables set in the program's environment (replacing ones of the same name), on top of
  // this process's environment.
  std::vector<std::pair<std::string, std::string>> environment;
  ErrorOutput error_output = ErrorOutput::Discard;
  // Instead of failing with OutputTooLarge, keep only the last `output_limit` bytes.
  bool keep_output_tail = false;
};

// Runs `program` (looked up on PATH unless it contains a "/") with `arguments`, no shell, in its
// own process group. Writes all of `input` to its standard input and then closes it; standard
// error goes to /dev/null. Stops the whole process group when `time_left` runs out or when the
// output exceeds `output_limit` bytes. Blocks the calling thread until the process has ended.
// A non-empty `working_directory` becomes the program's current folder.
std::expected<Finished, Failure> run(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     std::string_view input, size_t output_limit,
                                     std::chrono::steady_clock::duration time_left,
                                     const std::string& working_directory = {});
std::expected<Finished, Failure> run(const std::string& program,
                                     const std::vector<std::string>& arguments,
                                     std::string_view input, size_t output_limit,
                                     std::chrono::steady_clock::duration time_left,
                                     const Options& options);

}  // namespace bounded_command
