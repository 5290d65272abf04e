/*
 * Sends one smart-HTTP request for an operation and handles authentication. It builds the service
 * URL and the expected content type, then sends with a timeout bounded by both the operation
 * deadline and kRequestLimit. On the first 401 that offers Basic it obtains credentials and
 * retries; a later 401 rejects them with the helpers, and the first non-401 answer approves
 * credentials the user asked to remember. It also holds the size checks the stream uses for
 * uploads and responses.
 */
#include "http_transport/smart_http_request.hpp"

#include <fmt/format.h>
#include <git2/errors.h>

#include "http_transport/auth_challenge.hpp"
#include "http_transport/content_type.hpp"
#include "http_transport/credential_helper.hpp"
#include "http_transport/credential_verdict.hpp"
#include "http_transport/interactive_credentials.hpp"
#include "http_transport/transport_errors.hpp"

namespace git_client::http {
namespace {

using std::chrono::steady_clock;

std::unexpected<TransportError> net_error(std::string message, int code) {
  return std::unexpected(TransportError{std::move(message), GIT_ERROR_NET, code});
}

// Fills in the operation's credentials: those the user entered for this address on a retry,
// else the helpers' answer. When neither has any and a window can ask, records the address.
TransportResult<void> credentials_for(HttpOperationState& state) {
  // The serialised request URL, already stripped of its user name, is the key on which entered
  // credentials and the recorded need are matched.
  const std::string address = state.request_url.serialize();
  InteractiveCredentials* interactive = InteractiveCredentials::current();
  if (interactive != nullptr) {
    if (const EnteredCredentials* entered = interactive->entered();
        entered != nullptr && entered->url == address) {
      state.credentials = entered->credentials;
      state.approve_when_accepted = entered->remember;
      return {};
    }
  }
  // Helpers are given only the time left until the operation deadline.
  auto found = find_credentials(state.scope, state.deadline - state.clock());
  if (!found) return std::unexpected(found.error());
  if (*found) {
    state.credentials = std::move(**found);
    return {};
  }
  // Without a window, or on a retry whose entered credentials were for another address, nobody can
  // be asked, so the error points to a credential helper.
  if (interactive == nullptr || interactive->entered() != nullptr) {
    return own_error("authentication failed: configure a Git credential helper");
  }
  interactive->record_needed(CredentialsNeeded{address, state.scope.username});
  return net_error("authentication required: " + address, GIT_EAUTH);
}

}  // namespace

std::string service_name(SmartService service) {
  return std::string(service_program(service));
}

bool is_listing(SmartService service) {
  return service == SmartService::UploadPackLs || service == SmartService::ReceivePackLs;
}

std::string expected_content_type(const std::string& service, bool listing) {
  return fmt::format("application/x-{}-{}", service, listing ? "advertisement" : "result");
}

std::string smart_request_url(const HttpUrl& base, const std::string& service, bool listing) {
  HttpUrl url = base;
  std::string_view path = url.path;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  url.path = std::string(path) + "/" + (listing ? std::string("info/refs") : service);
  url.query = listing ? std::optional<std::string>("service=" + service) : std::nullopt;
  url.fragment.reset();
  return url.serialize();
}

bool upload_fits(size_t buffered, size_t adding) {
  // The limit is compared by subtraction so buffered + adding cannot overflow; for example, with
  // buffered equal to the limit, only adding == 0 fits.
  return buffered <= kUploadLimit && adding <= kUploadLimit - buffered;
}

TransportResult<void> count_response_bytes(uint64_t& total, uint64_t count, uint64_t limit) {
  // Checked before the addition so the total never wraps around.
  if (count > UINT64_MAX - total) return own_error("Git HTTP response too large");
  total += count;
  if (total > limit) return own_error("Git HTTP response exceeds 2 GiB");
  return {};
}

TransportResult<std::unique_ptr<HttpResponse>> send_smart_request(
    HttpOperationState& state, const std::string& service, bool listing,
    std::shared_ptr<const std::string> body) {
  const std::string url = smart_request_url(state.request_url, service, listing);
  const std::string accept = expected_content_type(service, listing);
  for (;;) {
    auto remaining = state.deadline - state.clock();
    // Checked on every pass, so the retry after a 401 is bounded by the same operation deadline.
    if (remaining <= steady_clock::duration::zero())
      return own_error("Git HTTP operation timed out");

    HttpRequest request;
    request.post = !listing;
    request.url = url;
    request.accept = accept;
    // Rounding up to whole milliseconds keeps a remaining fraction of a millisecond from becoming
    // a timeout of 0.
    request.timeout = std::chrono::ceil<std::chrono::milliseconds>(
        std::min<steady_clock::duration>(remaining, kRequestLimit));
    if (!listing) {
      request.content_type = fmt::format("application/x-{}-request", service);
      request.body = body;
    }
    if (state.credentials) request.credentials = &*state.credentials;

    auto sent = state.client->send(request);
    if (!sent) {
      switch (sent.error()) {
        case SendFailure::CertificateVerification:
          return net_error("Git HTTPS certificate verification failed", GIT_ECERTIFICATE);
        case SendFailure::TimedOut:
          return own_error("Git HTTP request timed out");
        case SendFailure::Other:
          return own_error("Git HTTP request failed");
      }
    }
    std::unique_ptr<HttpResponse> response = std::move(*sent);
    long status = response->status();
    // Approval happens on the first non-401 answer, even an error status, and the flag is cleared
    // so it is reported at most once.
    if (status != 401 && state.approve_when_accepted && state.credentials) {
      state.approve_when_accepted = false;
      // As with git, a helper that cannot store them does not fail the transfer.
      (void)report_credential_verdict(state.scope, *state.credentials, CredentialVerdict::Approve,
                                      state.deadline - state.clock());
    }
    if (status != 401) {
      if (status < 200 || status > 299) {
        return own_error(fmt::format("Git HTTP server returned status {}", status));
      }
      if (!is_expected_content_type(response->content_type(), accept)) {
        return own_error("Git server did not return the expected smart HTTP content type");
      }
      return response;
    }

    // The flag belongs to the operation, not to the request: once set, any later 401 in this
    // operation, on this request or a later one, ends in rejection.
    if (state.authentication_attempted) {
      if (state.credentials) {
        // Helpers forget a refused password, as with git; the failure is reported either way.
        (void)report_credential_verdict(state.scope, *state.credentials, CredentialVerdict::Reject,
                                        state.deadline - state.clock());
        state.credentials.reset();
      }
      return net_error("authentication failed: Git server rejected the supplied credentials",
                       GIT_EAUTH);
    }
    state.authentication_attempted = true;
    if (!any_offers_basic_auth(response->www_authenticate())) {
      return own_error("Git server did not offer supported HTTP Basic authentication");
    }
    response.reset();
    auto obtained = credentials_for(state);
    // On success the loop sends the same request again, now carrying state.credentials.
    if (!obtained) return std::unexpected(obtained.error());
  }
}

}  // namespace git_client::http
