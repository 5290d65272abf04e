#pragma once

#include <openssl/x509.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http_transport/credentials.hpp"

namespace git_client::http {

inline constexpr const char* kUserAgent = "git/varo";
inline constexpr std::chrono::seconds kConnectTimeout{10};
inline constexpr std::chrono::seconds kDefaultRequestTimeout{60};

struct X509Deleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

struct HttpRequest {
  bool post = false;
  std::string url;
  std::string accept;
  std::string content_type;                 // POST only
  std::shared_ptr<const std::string> body;  // POST only; must not change while shared
  std::chrono::milliseconds timeout = kDefaultRequestTimeout;
  const Credentials* credentials = nullptr;  // Basic authentication when set
};

enum class SendFailure { CertificateVerification, TimedOut, Other };

class HttpClient;

// A response whose status and headers have arrived; the body is read on demand, so at most a
// small window of it is held in memory at any time.
class HttpResponse {
 public:
  struct Transfer;
  explicit HttpResponse(std::unique_ptr<Transfer> transfer);
  HttpResponse(const HttpResponse&) = delete;
  HttpResponse& operator=(const HttpResponse&) = delete;
  ~HttpResponse();

  long status() const;
  // The first Content-Type header, as sent (surrounding white space removed).
  const std::optional<std::string>& content_type() const;
  const std::vector<std::string>& www_authenticate() const;

  // Reads up to `size` body bytes; 0 at the end of the body. Nothing on a transfer failure.
  std::optional<size_t> read(char* buffer, size_t size);

 private:
  std::unique_ptr<Transfer> transfer_;
};

// The libcurl client of one transport: fixed policies (no redirects, 10 s connect timeout,
// HTTP/1.1, user agent "git/varo"), certificate verification always on, the default roots plus
// the given extra roots. Requests of one client share its connections.
class HttpClient : public std::enable_shared_from_this<HttpClient> {
 public:
  struct Impl;
  // Nothing when libcurl cannot be set up.
  static std::shared_ptr<HttpClient> create(std::vector<X509Ptr> extra_roots);
  explicit HttpClient(std::unique_ptr<Impl> impl);
  ~HttpClient();

  std::expected<std::unique_ptr<HttpResponse>, SendFailure> send(const HttpRequest& request);

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace git_client::http
