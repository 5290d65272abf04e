#pragma once

#include <git2/config.h>
#include <git2/remote.h>
#include <git2/sys/transport.h>

#include <memory>
#include <optional>
#include <string>

#include "http_transport/http_transport.hpp"

namespace git_client::http {

// The URLs of the remote a transport is made for, as libgit2 reports them.
struct HttpRemoteUrls {
  std::optional<std::string> url;
  std::optional<std::string> push_url;
};
HttpRemoteUrls remote_urls_of(const git_remote* remote);

// Builds an HttpTransport from the configuration of the running operation: refuses
// http.sslVerify = false, adds the certificates of http.sslCAInfo to the default roots, creates
// the libcurl client with the fixed policies, and prepares the credential scopes of the remote.
TransportResult<std::unique_ptr<HttpTransport>> make_http_transport(git_config* config,
                                                                    const HttpRemoteUrls& urls,
                                                                    HttpClock clock = nullptr);

// The libgit2 transport factory for "http" and "https" (a git_transport_cb; no payload). It takes
// the configuration from the thread's transport context and hands the transport to libgit2 in
// stateless smart mode.
int http_transport_factory(git_transport** out, git_remote* owner, void* payload) noexcept;

}  // namespace git_client::http
