/*
 * Serves libgit2's smart-transport actions for one operation. The first action parses and checks
 * the remote URL, picks the credential scope whose URL equals it, and stores a fresh
 * HttpOperationState with a 180-second deadline in the shared slot. Later actions must name the
 * same URL. A listing action sends its GET at once and returns a stream over the response; any
 * other action returns a POST stream that shares the slot and sends on its first read.
 */
#include "http_transport/http_transport.hpp"

#include "http_transport/http_stream.hpp"
#include "http_transport/smart_http_request.hpp"
#include "http_transport/transport_errors.hpp"

namespace git_client::http {

using std::chrono::steady_clock;

HttpTransport::HttpTransport(std::shared_ptr<HttpClient> client,
                             std::vector<CredentialScope> scopes, HttpClock clock)
    : client_(std::move(client)),
      scopes_(std::move(scopes)),
      clock_(clock ? std::move(clock) : HttpClock([] { return steady_clock::now(); })),
      slot_(std::make_shared<HttpOperationSlot>()) {}

HttpTransport::~HttpTransport() = default;

TransportResult<void> HttpTransport::start_operation(HttpOperationSlot::Lock& lock,
                                                     const std::string& url) {
  auto parsed = parse_http_url(url);
  if (!parsed) return own_error("invalid Git HTTP URL");
  if (!parsed->is_http() || parsed->host.empty() || parsed->query || parsed->fragment ||
      parsed->password) {
    return own_error(
        "Git HTTP requires an HTTP(S) URL without query, fragment, or embedded password");
  }
  const CredentialScope* scope = nullptr;
  for (const auto& candidate : scopes_) {
    // Scopes are matched by exact string comparison with the URL as libgit2 passed it, before
    // normalisation, so a URL written differently from a scope's remote_url finds no scope.
    if (candidate.remote_url == url) {
      scope = &candidate;
      break;
    }
  }
  if (scope == nullptr) return own_error("Git HTTP remote has no matching credential scope");
  // Every http(s) URL with a host can carry a user name, so removing it always succeeds here.
  parsed->username.clear();

  auto now = clock_();
  // The check comes before the addition so that now + kOperationLimit cannot overflow the
  // time_point; a clock returning max() is refused instead.
  if (now > steady_clock::time_point::max() - kOperationLimit) {
    return own_error("Git HTTP deadline exceeds the clock range");
  }
  HttpOperationState state;
  state.request_url = std::move(*parsed);
  state.scope = *scope;
  state.remote_url = url;
  state.client = client_;
  state.deadline = now + kOperationLimit;
  state.clock = clock_;
  lock.state() = std::move(state);
  return {};
}

TransportResult<std::unique_ptr<SmartStream>> HttpTransport::action(const std::string& url,
                                                                    SmartService service) {
  HttpOperationSlot::Lock lock(*slot_);
  if (!lock.usable()) return own_error("Git HTTP state unavailable");
  // Only the first action creates the state; the slot keeps it for later actions and for the
  // streams they return.
  if (!lock.state()) {
    if (auto started = start_operation(lock, url); !started)
      return std::unexpected(started.error());
  } else if (lock.state()->remote_url != url) {
    return own_error("Git HTTP remote changed during an operation");
  }

  const std::string service_text = service_name(service);
  if (!is_listing(service)) {
    return std::make_unique<HttpStream>(slot_, service_text);
  }
  auto response = send_smart_request(*lock.state(), service_text, true, nullptr);
  if (!response) return std::unexpected(response.error());
  return std::make_unique<HttpStream>(slot_, service_text, std::move(*response));
}

TransportResult<void> HttpTransport::close() {
  return {};
}

}  // namespace git_client::http
