#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "http_transport/http_operation_state.hpp"
#include "smart_transport/smart_transport.hpp"

namespace git_client::http {

// One smart-HTTP exchange. A listing stream holds its GET response from the start; a POST stream
// collects what libgit2 writes and sends it in one request at its first read.
class HttpStream : public SmartStream {
 public:
  // A listing stream over a response already received.
  HttpStream(std::shared_ptr<HttpOperationSlot> slot, std::string service,
             std::unique_ptr<HttpResponse> response);
  // A POST stream with nothing sent yet.
  HttpStream(std::shared_ptr<HttpOperationSlot> slot, std::string service);
  ~HttpStream() override;

  TransportResult<size_t> read(char* buffer, size_t size) override;
  TransportResult<void> write_all(std::string_view bytes) override;

  size_t buffered_upload() const { return upload_->size(); }

 private:
  std::shared_ptr<HttpOperationSlot> slot_;
  std::string service_;
  std::unique_ptr<HttpResponse> response_;
  std::shared_ptr<std::string> upload_;
  bool sent_ = false;
  uint64_t bytes_read_ = 0;
};

}  // namespace git_client::http
