#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "http_transport/http_operation_state.hpp"
#include "smart_transport/smart_transport.hpp"

namespace git_client::http {

inline constexpr std::chrono::seconds kRequestLimit{60};
inline constexpr size_t kUploadLimit = 268435456;          // 256 MiB
inline constexpr uint64_t kResponseLimit = 2147483648ULL;  // 2 GiB

// "git-upload-pack" for the fetch services, "git-receive-pack" for the push services.
std::string service_name(SmartService service);
bool is_listing(SmartService service);

// "application/x-{service}-advertisement" for listings, "application/x-{service}-result" else.
std::string expected_content_type(const std::string& service, bool listing);

// The URL of a request: the base path without trailing "/", then "/info/refs?service=…" or
// "/{service}".
std::string smart_request_url(const HttpUrl& base, const std::string& service, bool listing);

// True when `adding` more bytes still fit into an upload buffer holding `buffered`.
bool upload_fits(size_t buffered, size_t adding);

// Adds `count` to the bytes read from one response, failing once the total passes the limit.
TransportResult<void> count_response_bytes(uint64_t& total, uint64_t count,
                                           uint64_t limit = kResponseLimit);

// Sends one smart-HTTP request under the locked operation state: retries once with credentials
// from the helpers after a Basic 401, and checks status and content type.
TransportResult<std::unique_ptr<HttpResponse>> send_smart_request(
    HttpOperationState& state, const std::string& service, bool listing,
    std::shared_ptr<const std::string> body);

}  // namespace git_client::http
