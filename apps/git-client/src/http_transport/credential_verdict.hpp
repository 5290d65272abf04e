#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "http_transport/credential_scope.hpp"
#include "http_transport/credentials.hpp"
#include "smart_transport/smart_transport.hpp"

namespace git_client::http {

enum class CredentialVerdict { Approve, Reject };

// The arguments of "git … credential approve|reject" for the scope: its helpers, and only they,
// given through "-c credential.helper=…" after one empty entry that clears the configured list.
std::vector<std::string> credential_verdict_arguments(const CredentialScope& scope,
                                                      CredentialVerdict verdict);

// Tells the scope's helpers that the server accepted (approve: they may store the credentials)
// or refused (reject: they forget them) `credentials`, through "git credential", with the secret
// only on its standard input. Does nothing when the scope has no helper.
TransportResult<void> report_credential_verdict(const CredentialScope& scope,
                                                const Credentials& credentials,
                                                CredentialVerdict verdict,
                                                std::chrono::steady_clock::duration time_left);

}  // namespace git_client::http
