#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace git_client {

// The four smart-protocol services libgit2 asks a transport for (numeric values as libgit2's).
enum class SmartService : uint8_t {
  UploadPackLs = 1,    // fetch: reference advertisement
  UploadPack = 2,      // fetch: negotiation and pack download
  ReceivePackLs = 3,   // push: reference advertisement
  ReceivePack = 4,     // push: pack upload and status report
};

// The Git program on the server that serves a service.
constexpr std::string_view service_program(SmartService service) {
  switch (service) {
    case SmartService::ReceivePackLs:
    case SmartService::ReceivePack:
      return "git-receive-pack";
    case SmartService::UploadPackLs:
    case SmartService::UploadPack:
      break;
  }
  return "git-upload-pack";
}

// A failure handed back to libgit2: the bare message (libgit2 renders class and code itself),
// the libgit2 error class (0 for the program's own errors) and the return code (-1 for ours).
struct TransportError {
  std::string message;
  int error_class = 0;
  int code = -1;
};

template <class T>
using TransportResult = std::expected<T, TransportError>;

// A blocking byte stream to the remote Git service.
class SmartStream {
 public:
  virtual ~SmartStream() = default;
  // Reads up to `size` bytes; 0 means the peer closed the stream.
  virtual TransportResult<size_t> read(char* buffer, size_t size) = 0;
  virtual TransportResult<void> write_all(std::string_view bytes) = 0;
};

// One transport instance, created by a factory when libgit2 connects to a remote.
class SmartTransport {
 public:
  virtual ~SmartTransport() = default;
  virtual TransportResult<std::unique_ptr<SmartStream>> action(const std::string& url,
                                                               SmartService service) = 0;
  virtual TransportResult<void> close() = 0;
};

}  // namespace git_client
