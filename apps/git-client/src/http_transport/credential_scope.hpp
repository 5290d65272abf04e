#pragma once

#include <git2/config.h>

#include <optional>
#include <string>
#include <vector>

#include "smart_transport/smart_transport.hpp"

namespace git_client::http {

// How credentials are obtained for one HTTP(S) URL of a remote.
struct CredentialScope {
  std::string remote_url;            // exactly as libgit2 reports it for the remote
  std::vector<std::string> helpers;  // credential-helper command strings, in order
  std::optional<std::string> username;
  std::string protocol;             // "http" or "https"
  std::string host;                 // with ":port" for a non-default port
  std::optional<std::string> path;  // without leading "/"; only with credential.useHttpPath
};

// The configuration key prefixes for a URL, least specific first: "credential",
// "credential.{origin}" and "credential.{url}" (the last only when it differs from the others).
std::vector<std::string> credential_key_prefixes(const std::string& origin, const std::string& url);

// The scope of one URL; nothing when the URL does not parse or is not http(s).
TransportResult<std::optional<CredentialScope>> build_credential_scope(git_config* config,
                                                                       const std::string& url);

// The scopes of a remote's URL and push URL, in that order; absent URLs contribute none.
TransportResult<std::vector<CredentialScope>> build_credential_scopes(
    git_config* config, const std::optional<std::string>& url,
    const std::optional<std::string>& push_url);

}  // namespace git_client::http
