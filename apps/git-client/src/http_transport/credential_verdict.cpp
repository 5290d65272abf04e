#include "http_transport/credential_verdict.hpp"

#include "bounded_command/bounded_command.hpp"
#include "http_transport/credential_helper.hpp"
#include "http_transport/transport_errors.hpp"

namespace git_client::http {
namespace {

bool is_single_line(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

std::vector<std::string> credential_verdict_arguments(const CredentialScope& scope,
                                                      CredentialVerdict verdict) {
  std::vector<std::string> arguments{"-c", "credential.helper="};
  for (const std::string& helper : scope.helpers) {
    arguments.push_back("-c");
    arguments.push_back("credential.helper=" + helper);
  }
  arguments.push_back("credential");
  arguments.push_back(verdict == CredentialVerdict::Approve ? "approve" : "reject");
  return arguments;
}

TransportResult<void> report_credential_verdict(const CredentialScope& scope,
                                                const Credentials& credentials,
                                                CredentialVerdict verdict,
                                                std::chrono::steady_clock::duration time_left) {
  if (scope.helpers.empty()) return {};
  // git refuses such values as well; nothing of them may reach a helper's input as extra lines.
  if (!is_single_line(credentials.username) || !is_single_line(credentials.password)) {
    return own_error("credential contains a line break");
  }
  std::string input = credential_request_text(scope, std::nullopt);
  input.pop_back();  // the blank line that ends the request comes after the credentials
  input += "username=" + credentials.username + "\npassword=";
  // Room for everything first, so that no reallocation leaves a copy of the secret behind.
  input.reserve(input.size() + credentials.password.size() + 2);
  input += credentials.password;
  input += "\n\n";
  struct WipeInput {
    std::string& text;
    ~WipeInput() { wipe_secret(text); }
  } wipe_input{input};

  auto run = bounded_command::run(
      "git", credential_verdict_arguments(scope, verdict), input, kHelperOutputLimit,
      std::min<std::chrono::steady_clock::duration>(time_left, kCredentialAttemptLimit));
  if (!run || run->exit_status != 0) {
    return own_error(verdict == CredentialVerdict::Approve ? "git credential approve failed"
                                                           : "git credential reject failed");
  }
  return {};
}

}  // namespace git_client::http
