#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "http_transport/credential_scope.hpp"
#include "http_transport/credentials.hpp"
#include "smart_transport/smart_transport.hpp"

namespace git_client::http {

// The most a whole credential attempt may take, and the output cap of one helper.
inline constexpr std::chrono::seconds kCredentialAttemptLimit{5};
inline constexpr size_t kHelperOutputLimit = 65536;

// The text written to a helper's standard input for the verb "get".
std::string credential_request_text(const CredentialScope& scope,
                                    const std::optional<std::string>& username);

// What a helper answered: the first "username=" and "password=" values.
struct HelperAnswer {
  std::optional<std::string> username;
  std::optional<std::string> password;
  ~HelperAnswer();
};
HelperAnswer parse_helper_answer(std::string_view output);

// Asks the scope's helpers in order until one set of answers gives both a user name and a
// password; nothing when none did. `operation_time_left` bounds the attempt together with
// kCredentialAttemptLimit.
TransportResult<std::optional<Credentials>> find_credentials(
    const CredentialScope& scope, std::chrono::steady_clock::duration operation_time_left);

// find_credentials, with "nothing" as the failure that asks the user to configure a helper.
TransportResult<Credentials> obtain_credentials(
    const CredentialScope& scope, std::chrono::steady_clock::duration operation_time_left);

}  // namespace git_client::http
