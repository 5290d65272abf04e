/*
 * Collects the body of a POST stream from write_all and sends it as one smart request at the first
 * read, under the operation slot's lock. A listing stream skips that step and reads the GET
 * response it was given at construction. Each read goes to the HttpResponse, and a running total
 * of bytes is checked against the response limit.
 */
#include "http_transport/http_stream.hpp"

#include "http_transport/smart_http_request.hpp"
#include "http_transport/transport_errors.hpp"

namespace git_client::http {

HttpStream::HttpStream(std::shared_ptr<HttpOperationSlot> slot, std::string service,
                       std::unique_ptr<HttpResponse> response)
    : slot_(std::move(slot)),
      service_(std::move(service)),
      response_(std::move(response)),
      upload_(std::make_shared<std::string>()),
      sent_(true) {}

HttpStream::HttpStream(std::shared_ptr<HttpOperationSlot> slot, std::string service)
    : slot_(std::move(slot)),
      service_(std::move(service)),
      upload_(std::make_shared<std::string>()) {}

HttpStream::~HttpStream() = default;

TransportResult<void> HttpStream::write_all(std::string_view bytes) {
  // A listing stream is marked sent from construction, so it never accepts writes; a POST stream
  // stops accepting them once its request has gone out.
  if (sent_ || response_) return own_error("Git HTTP request already sent");
  if (!upload_fits(upload_->size(), bytes.size()))
    return own_error("Git HTTP upload exceeds 256 MiB");
  upload_->append(bytes);
  return {};
}

TransportResult<size_t> HttpStream::read(char* buffer, size_t size) {
  if (size == 0) return 0;
  if (!response_) {
    HttpOperationSlot::Lock lock(*slot_);
    if (!lock.usable() || !lock.state()) return own_error("Git HTTP state unavailable");
    // On failure the buffer stays as it is; the request keeps its own reference while it runs.
    auto response = send_smart_request(*lock.state(), service_, false, upload_);
    if (!response) return own_error(response.error().message);
    response_ = std::move(*response);
    sent_ = true;
    // A fresh empty buffer replaces the sent body, so buffered_upload reports 0 afterwards.
    upload_ = std::make_shared<std::string>();
    if (!response_) return own_error("Git HTTP response missing");
  }
  auto got = response_->read(buffer, size);
  if (!got) return own_error("Git HTTP response read failed");
  // The total covers every read of this stream, so the read that crosses the limit fails even
  // though its bytes are already in the buffer.
  if (auto counted = count_response_bytes(bytes_read_, *got); !counted) {
    return std::unexpected(counted.error());
  }
  return *got;
}

}  // namespace git_client::http
