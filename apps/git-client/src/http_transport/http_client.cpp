/*
 * Runs HTTP requests on one libcurl multi handle shared by every response of an HttpClient. send
 * builds an easy handle, adds it to the multi and drives the multi until the final response's
 * headers are in or the transfer ends; HttpResponse::read then pulls the body through a buffer
 * that pauses libcurl once kBodyWindow bytes wait unread. Each Transfer keeps the client's Impl
 * alive through a shared_ptr, so the multi handle and the extra roots outlive every easy handle
 * added to them. Waiting is done in kPollSliceMs polls, with the current TransferControl's cancel
 * flag checked between them.
 */
#include "http_transport/http_client.hpp"

#include "common/guarded.hpp"
#include "smart_transport/transfer_control.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace git_client::http {
namespace {

// Body bytes buffered before the transfer is paused until the reader catches up.
constexpr size_t kBodyWindow = 64 * 1024;
// Short enough that a cancel is noticed within a fraction of a second.
constexpr long kPollSliceMs = 100;

bool curl_ready() {
  // The function-local static runs curl_global_init once, and a failure is kept: every later
  // create also returns null.
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

// Only text is folded to lower case, so prefix must already be lower case, as both callers'
// prefixes are.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
    if (a != b) return false;
  }
  return true;
}

std::string_view trim_header_space(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Called by libcurl for each new TLS context; user is the Impl's roots vector, whose owner lives
// as long as any transfer using it.
CURLcode add_extra_roots(CURL*, void* ssl_ctx, void* user) {
  const auto* roots = static_cast<const std::vector<X509Ptr>*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  for (const auto& cert : *roots) X509_STORE_add_cert(store, cert.get());
  return CURLE_OK;
}

}  // namespace

struct HttpClient::Impl {
  CURLM* multi = nullptr;
  std::vector<X509Ptr> roots;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  // Moves every transfer forward and records the ones that finished.
  void perform();
  void wait(long ms) { curl_multi_poll(multi, nullptr, 0, static_cast<int>(ms), nullptr); }
};

struct HttpResponse::Transfer {
  std::shared_ptr<HttpClient::Impl> client;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  bool added = false;
  std::shared_ptr<const std::string> body;

  long block_status = 0;
  bool headers_complete = false;
  bool paused = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  // Body bytes received but not yet read; pending_read is how many of them read has already copied
  // out.
  std::string pending;
  size_t pending_read = 0;
  std::optional<std::string> content_type;
  std::vector<std::string> www_authenticate;

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    // The easy handle leaves the multi before it is cleaned up; the reverse order would leave a
    // dangling handle in the multi.
    if (added) curl_multi_remove_handle(client->multi, easy);
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (headers != nullptr) curl_slist_free_all(headers);
  }

  // A length other than the one given makes libcurl stop the transfer with a write error.
  static size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
    // When guarded falls back, the 0 it returns ends the transfer, as described above.
    return guarded([&] { return static_cast<Transfer*>(user)->take_header(data, size * count); },
                   [](const char*) noexcept -> size_t { return 0; });
  }

  size_t take_header(char* data, size_t length) {
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
      // A new response block (after a 100 Continue, for example) replaces the earlier one.
      content_type.reset();
      www_authenticate.clear();
      block_status = 0;
      size_t space = line.find(' ');
      if (space != std::string_view::npos) {
        // Three characters after the first space: "HTTP/1.1 404 Not Found" gives 404; digits stop
        // at the first non-digit.
        std::string_view code = line.substr(space + 1, 3);
        long status = 0;
        for (char c : code) {
          if (c < '0' || c > '9') break;
          status = status * 10 + (c - '0');
        }
        block_status = status;
      }
    } else if (trim_header_space(line).empty()) {
      // An interim block such as 100 Continue ends with a blank line too, but only a final status
      // of 200 or more completes the headers.
      if (block_status >= 200) headers_complete = true;
    } else if (starts_with_ignoring_case(line, "content-type:")) {
      // 13 and 17 are the prefix lengths; the first Content-Type of a block wins, while every
      // WWW-Authenticate line is kept.
      if (!content_type) content_type = std::string(trim_header_space(line.substr(13)));
    } else if (starts_with_ignoring_case(line, "www-authenticate:")) {
      www_authenticate.emplace_back(trim_header_space(line.substr(17)));
    }
    return length;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
    return guarded([&] { return static_cast<Transfer*>(user)->take_body(data, size * count); },
                   [](const char*) noexcept -> size_t { return 0; });
  }

  size_t take_body(char* data, size_t length) {
    // The buffer is emptied only once all of it was read, so unread bytes never move.
    if (pending_read == pending.size()) {
      pending.clear();
      pending_read = 0;
    }
    // The window is checked before appending, so pending can exceed kBodyWindow by one chunk; a
    // paused chunk is delivered again after the pause ends.
    if (pending.size() - pending_read >= kBodyWindow) {
      paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    pending.append(data, length);
    return length;
  }
};

void HttpClient::Impl::perform() {
  int running = 0;
  curl_multi_perform(multi, &running);
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    char* owner = nullptr;
    // CURLINFO_PRIVATE holds the Transfer pointer that send stored, which is how a finished easy
    // handle finds its response.
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
    if (owner == nullptr) continue;
    auto* transfer = reinterpret_cast<HttpResponse::Transfer*>(owner);
    transfer->done = true;
    transfer->result = message->data.result;
  }
}

HttpResponse::HttpResponse(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
HttpResponse::~HttpResponse() = default;

long HttpResponse::status() const {
  long status = 0;
  curl_easy_getinfo(transfer_->easy, CURLINFO_RESPONSE_CODE, &status);
  // When libcurl reports 0, the status parsed from the current header block is used.
  return status != 0 ? status : transfer_->block_status;
}

const std::optional<std::string>& HttpResponse::content_type() const {
  return transfer_->content_type;
}

const std::vector<std::string>& HttpResponse::www_authenticate() const {
  return transfer_->www_authenticate;
}

std::optional<size_t> HttpResponse::read(char* buffer, size_t size) {
  Transfer& t = *transfer_;
  for (;;) {
    if (t.pending_read < t.pending.size()) {
      size_t n = std::min(size, t.pending.size() - t.pending_read);
      std::memcpy(buffer, t.pending.data() + t.pending_read, n);
      t.pending_read += n;
      return n;
    }
    if (t.done) {
      if (t.result != CURLE_OK) return std::nullopt;
      return 0;
    }
    // Resuming may deliver the held-back chunk at once, so the loop checks pending again before
    // waiting.
    if (t.paused) {
      t.paused = false;
      curl_easy_pause(t.easy, CURLPAUSE_CONT);
      continue;
    }
    if (TransferControl::current_cancelled()) return std::nullopt;
    t.client->perform();
    if (t.pending_read < t.pending.size() || t.done || t.paused) continue;
    t.client->wait(kPollSliceMs);
  }
}

std::shared_ptr<HttpClient> HttpClient::create(std::vector<X509Ptr> extra_roots) {
  // Null when libcurl could not be initialised or no multi handle could be created.
  if (!curl_ready()) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->multi = curl_multi_init();
  if (impl->multi == nullptr) return nullptr;
  impl->roots = std::move(extra_roots);
  return std::make_shared<HttpClient>(std::move(impl));
}

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::~HttpClient() = default;

std::expected<std::unique_ptr<HttpResponse>, SendFailure> HttpClient::send(
    const HttpRequest& request) {
  auto transfer = std::make_unique<HttpResponse::Transfer>();
  transfer->client = impl_;
  transfer->easy = curl_easy_init();
  if (transfer->easy == nullptr) return std::unexpected(SendFailure::Other);
  CURL* easy = transfer->easy;

  auto header = [&](const std::string& line) {
    // curl_slist_append returns null on failure and leaves the old list intact, so the list is
    // replaced only on success.
    if (curl_slist* grown = curl_slist_append(transfer->headers, line.c_str())) {
      transfer->headers = grown;
    }
  };
  header("Accept: " + request.accept);
  // The body is sent at once with its length; waiting for a 100 Continue only adds a delay.
  header("Expect:");

  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::chrono::milliseconds(kConnectTimeout).count()));
  // A timeout of 0 means none to libcurl, so a request with no time left still gets 1 ms.
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(std::max<int64_t>(1, request.timeout.count())));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!impl_->roots.empty()) {
    // The roots are added to each new TLS context; no cached store may skip that.
    curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &add_extra_roots);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &impl_->roots);
  }
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpResponse::Transfer::on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpResponse::Transfer::on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<char*>(transfer.get()));
  if (request.post) {
    header("Content-Type: " + request.content_type);
    // libcurl reads POSTFIELDS from this buffer without copying it, so the Transfer holds the body
    // until the easy handle is gone; a missing body is sent as an empty one.
    transfer->body = request.body ? request.body : std::make_shared<const std::string>();
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->body->data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(transfer->body->size()));
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }
  if (request.credentials != nullptr) {
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_USERNAME, request.credentials->username.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, request.credentials->password.c_str());
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);

  if (curl_multi_add_handle(impl_->multi, easy) != CURLM_OK)
    return std::unexpected(SendFailure::Other);
  transfer->added = true;

  // Returns as soon as a final header block ended, leaving the body to read; an early cancel drops
  // the transfer, whose destructor detaches it from the multi.
  while (!transfer->headers_complete && !transfer->done) {
    impl_->perform();
    if (transfer->headers_complete || transfer->done) break;
    if (TransferControl::current_cancelled()) return std::unexpected(SendFailure::Other);
    impl_->wait(kPollSliceMs);
  }
  // Only a failed finish is mapped; a transfer that completed normally before its headers were
  // marked still yields a response.
  if (transfer->done && transfer->result != CURLE_OK) {
    switch (transfer->result) {
      case CURLE_PEER_FAILED_VERIFICATION:
        return std::unexpected(SendFailure::CertificateVerification);
      case CURLE_OPERATION_TIMEDOUT:
        return std::unexpected(SendFailure::TimedOut);
      default:
        return std::unexpected(SendFailure::Other);
    }
  }
  return std::make_unique<HttpResponse>(std::move(transfer));
}

}  // namespace git_client::http
