/*
 * Asks configured Git credential helpers for a user name and password. find_credentials writes a
 * "get" request for each helper of a scope, runs it through run_helper under one deadline shared
 * by all helpers, and merges the parsed answers until both values are known. Every buffer that
 * held a password or helper output is wiped before it goes away.
 */
#include "http_transport/credential_helper.hpp"

#include "bounded_command/bounded_command.hpp"
#include "common/text.hpp"
#include "http_transport/helper_command.hpp"
#include "http_transport/transport_errors.hpp"

namespace git_client::http {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kFailedOrTimedOut = "Git credential helper failed or timed out";

// The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
bool is_safe_username(std::string_view name) {
  return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Runs one helper through "sh -c", or directly when no shell is installed and the command needs
// none. Returns the finished process or the attempt's error.
TransportResult<bounded_command::Finished> run_helper(const HelperCommand& command,
                                                      const std::string& request,
                                                      Clock::duration time_left) {
  auto run = bounded_command::run("sh", {"-c", command.shell_command}, request, kHelperOutputLimit,
                                  time_left);
  // Only a missing sh leads to the direct fallback, and only for a helper not written as a "!"
  // snippet, which has no direct command.
  if (!run && run.error().kind == bounded_command::FailureKind::NotFound &&
      !command.shell_snippet) {
    // Running the words directly would skip the variables, globs or operators that sh would act
    // on, so such a helper fails instead.
    if (requires_shell_expansion(command.shell_command)) {
      return own_error(
          "configured Git credential helper requires an installed shell for expansion");
    }
    std::vector<std::string> arguments(command.direct_command.begin() + 1,
                                       command.direct_command.end());
    run = bounded_command::run(command.direct_command.front(), arguments, request,
                               kHelperOutputLimit, time_left);
  }
  // Every other failure gets this one message; a non-zero exit is not a failure here.
  if (!run) return own_error(std::string(kFailedOrTimedOut));
  return std::move(*run);
}

}  // namespace

HelperAnswer::~HelperAnswer() {
  if (password) wipe_secret(*password);
}

// Example: https on example.com:8443 with user "me" and no path gives
// "protocol=https\nhost=example.com:8443\nusername=me\n\n"; the final empty line ends the request.
std::string credential_request_text(const CredentialScope& scope,
                                    const std::optional<std::string>& username) {
  std::string text = "protocol=" + scope.protocol + "\nhost=" + scope.host + "\n";
  if (scope.path) text += "path=" + *scope.path + "\n";
  if (username) text += "username=" + *username + "\n";
  text += "\n";
  return text;
}

// Lines are split on LF with one trailing CR dropped; for each key only the first line counts, and
// "password=" alone gives an empty but present value.
HelperAnswer parse_helper_answer(std::string_view output) {
  HelperAnswer answer;
  while (!output.empty()) {
    size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("username=") && !answer.username) {
      answer.username = std::string(line.substr(9));
    } else if (line.starts_with("password=") && !answer.password) {
      answer.password = std::string(line.substr(9));
    }
  }
  return answer;
}

TransportResult<std::optional<Credentials>> find_credentials(const CredentialScope& scope,
                                                             Clock::duration operation_time_left) {
  const auto now = Clock::now();
  // At most kCredentialAttemptLimit, even with more time left for the whole operation: 30 s left
  // still gives a 5 s deadline.
  const auto budget = std::min<Clock::duration>(operation_time_left, kCredentialAttemptLimit);
  // now + budget would overflow past the clock's maximum, so the call fails instead.
  if (budget > Clock::time_point::max() - now) return own_error("credential deadline unavailable");
  const auto deadline = now + budget;

  std::optional<std::string> username = scope.username;
  std::optional<std::string> password;
  // Wipes the collected password on every return, including after it was moved into the result.
  struct WipeOnExit {
    std::optional<std::string>& secret;
    ~WipeOnExit() {
      if (secret) wipe_secret(*secret);
    }
  } wipe_password{password};

  for (const std::string& helper : scope.helpers) {
    // Checked before each request, since a name taken from one helper's answer is sent to the next
    // helper.
    if (username && !is_safe_username(*username)) return own_error("invalid credential username");
    std::string request = credential_request_text(scope, username);
    auto time_left = deadline - Clock::now();
    if (time_left <= Clock::duration::zero()) return own_error("Git credential helper timed out");
    auto command = split_helper_command(helper);
    if (!command) return std::unexpected(command.error());

    auto finished = run_helper(*command, request, time_left);
    if (!finished) return std::unexpected(finished.error());
    struct WipeOutput {
      std::string& output;
      ~WipeOutput() { wipe_secret(output); }
    } wipe_output{finished->output};
    // A helper that exits non-zero is skipped and its output ignored.
    if (finished->exit_status != 0) continue;
    if (!is_valid_utf8(finished->output))
      return own_error("Git credential helper returned invalid text");

    HelperAnswer answer = parse_helper_answer(finished->output);
    // Values already known are kept: a user name from the scope is never replaced by one a helper
    // returns.
    if (!username && answer.username) username = std::move(answer.username);
    if (!password && answer.password) password = *answer.password;
    if (username && password) {
      // The name goes into the Basic header; one with line breaks or NUL is never sent.
      if (!is_safe_username(*username)) return own_error("invalid credential username");
      return Credentials(std::move(*username), std::move(*password));
    }
  }
  return std::nullopt;
}

TransportResult<Credentials> obtain_credentials(const CredentialScope& scope,
                                                Clock::duration operation_time_left) {
  auto found = find_credentials(scope, operation_time_left);
  if (!found) return std::unexpected(found.error());
  if (!*found) return own_error("authentication failed: configure a Git credential helper");
  return std::move(**found);
}

}  // namespace git_client::http
