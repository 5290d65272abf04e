#include "http_transport/http_transport_factory.hpp"

#include <git2/errors.h>

#include "common/git_handles.hpp"
#include "http_transport/ca_bundle.hpp"
#include "http_transport/transport_errors.hpp"

namespace git_client::http {

HttpRemoteUrls remote_urls_of(const git_remote* remote) {
  HttpRemoteUrls urls;
  if (const char* url = git_remote_url(remote)) urls.url = url;
  if (const char* push = git_remote_pushurl(remote)) urls.push_url = push;
  return urls;
}

TransportResult<std::unique_ptr<HttpTransport>> make_http_transport(git_config* config,
                                                                    const HttpRemoteUrls& urls,
                                                                    HttpClock clock) {
  int verify = 1;
  if (git_config_get_bool(&verify, config, "http.sslVerify") == 0 && verify == 0) {
    return own_error("disabling Git HTTPS certificate verification is not supported");
  }
  git_error_clear();

  std::vector<X509Ptr> extra_roots;
  GitBuf ca_path;
  int rc = git_config_get_path(ca_path.get(), config, "http.sslCAInfo");
  if (rc == 0) {
    auto roots = load_ca_bundle(ca_path.str());
    if (!roots) return std::unexpected(roots.error());
    extra_roots = std::move(*roots);
  } else if (rc != GIT_ENOTFOUND) {
    return own_error("invalid Git HTTPS CA bundle configuration");
  }
  git_error_clear();

  auto client = HttpClient::create(std::move(extra_roots));
  if (!client) return own_error("could not initialize the Git TLS client");

  auto scopes = build_credential_scopes(config, urls.url, urls.push_url);
  if (!scopes) return std::unexpected(scopes.error());
  return std::make_unique<HttpTransport>(std::move(client), std::move(*scopes), std::move(clock));
}

int http_transport_factory(git_transport** out, git_remote* owner, void* payload) {
  (void)out;
  (void)owner;
  (void)payload;
  // Connection point for the transport context and the smart-subtransport adapter:
  //   config = TransportContext::current_config()  (its error returned unchanged)
  //   transport = make_http_transport(config, remote_urls_of(owner))
  //   return the adapter's git_transport for `transport` with rpc = 1
  git_error_set_str(GIT_ERROR_NONE, "network operation has no repository context");
  return -1;
}

}  // namespace git_client::http
