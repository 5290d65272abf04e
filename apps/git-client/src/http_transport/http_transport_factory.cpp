/*
 * Connects libgit2 to the HTTP transport. The factory takes the configuration from the current
 * transport context, refuses disabled certificate verification, loads the extra roots named by
 * http.sslCAInfo, creates the libcurl client, and builds credential scopes from the remote's URLs.
 * The result is handed to libgit2 as a stateless smart transport, and a failure at any step is
 * reported as a transport error.
 */
#include "http_transport/http_transport_factory.hpp"

#include <git2/errors.h>

#include "common/git_handles.hpp"
#include "common/guarded.hpp"
#include "http_transport/ca_bundle.hpp"
#include "http_transport/transport_errors.hpp"
#include "smart_transport/smart_subtransport.hpp"
#include "smart_transport/transport_context.hpp"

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
  // verify starts at 1, so an absent or unreadable http.sslVerify counts as enabled; only an
  // explicit false reaches the refusal.
  if (git_config_get_bool(&verify, config, "http.sslVerify") == 0 && verify == 0) {
    return own_error("disabling Git HTTPS certificate verification is not supported");
  }
  // A failed lookup can leave a libgit2 error message set; clearing it keeps that message from
  // being reported with a later, unrelated result.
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

int http_transport_factory(git_transport** out, git_remote* owner, void* /*payload*/) noexcept {
  return guarded_git(GIT_ERROR_NONE, "HTTP transport failure", [&] {
    auto config = TransportContext::current_config();
    if (!config) return report_transport_error(transport_error_from(config.error()));
    auto transport = make_http_transport(config->get(), remote_urls_of(owner));
    if (!transport) return report_transport_error(transport.error());
    return make_smart_transport(out, owner, std::move(*transport), SmartMode::Stateless);
  });
}

}  // namespace git_client::http
