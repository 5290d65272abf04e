#include "transport/git_protocol_transport.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "common/guarded.hpp"
#include "common/pkt_line.hpp"
#include "smart_transport/smart_subtransport.hpp"
#include "smart_transport/transfer_control.hpp"

namespace git_client {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Every error from this file carries libgit2's network class and code -1.
constexpr int kNetClass = GIT_ERROR_NET;
constexpr int kStreamCode = -1;

std::unexpected<TransportError> net_error(std::string message) {
  return std::unexpected(TransportError{std::move(message), kNetClass, kStreamCode});
}

// Whole seconds print as seconds, anything else as milliseconds: 30000 ms gives "30 s" and 1500 ms
// gives "1500 ms".
std::string seconds_text(milliseconds span) {
  if (span.count() % 1000 == 0) return std::to_string(span.count() / 1000) + " s";
  return std::to_string(span.count()) + " ms";
}

// Bytes below 0x20 and DEL count as control characters; bytes of 0x80 and above, such as UTF-8,
// pass.
bool has_control_character(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Owns a descriptor and closes it on destruction unless release hands it on; connect_to relies on
// this to close each failed attempt.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The shorter of the time left in the operation and the inactivity limit; which one ran out is
// told by the caller's message.
struct Wait {
  int timeout_ms;
  bool operation_ends;
};

// With 5 s left and a 2 s inactivity limit, the wait is 2000 ms and operation_ends is false; with
// 1 s left, it is 1000 ms and true. A passed deadline gives 0, and the count is capped at INT_MAX
// for poll.
Wait next_wait(Clock::time_point deadline, milliseconds inactivity) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
  left = std::max(left, milliseconds(0));
  const bool operation_ends = left <= inactivity;
  const auto span = std::min(left, inactivity);
  return {static_cast<int>(std::min<long long>(span.count(), INT_MAX)), operation_ends};
}

// Waits for `events` on `fd`; a timed-out wait becomes the message for the limit that ran out.
TransportResult<void> wait_for(int fd, short events, Clock::time_point deadline,
                               const TransferLimits& limits) {
  // The wait span is fixed once per call, so each call starts a new inactivity window.
  const Wait wait = next_wait(deadline, limits.inactivity);
  const auto wait_ends = Clock::now() + milliseconds(wait.timeout_ms);
  for (;;) {
    if (TransferControl::current_cancelled()) return net_error("cancelled");
    const auto left = std::max<long long>(
        std::chrono::duration_cast<milliseconds>(wait_ends - Clock::now()).count(), 0);
    // Short turns, so that a cancel is noticed while the server sends nothing.
    const int slice = static_cast<int>(std::min<long long>(left, 100));
    pollfd entry{fd, events, 0};
    // A slice of 0 means the wait's time is used up, so poll is skipped and the timeout path below
    // decides.
    int ready = slice > 0 ? ::poll(&entry, 1, slice) : 0;
    if (ready > 0) return {};
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return net_error(std::string("git:// poll: ") + std::strerror(errno));
    // Time still remained when this slice began, so another turn follows.
    if (left > slice) continue;
    // The operation limit is named only when it was the shorter limit at the start of the wait.
    if (wait.operation_ends) {
      return net_error("the git:// transfer took longer than " + seconds_text(limits.operation));
    }
    return net_error("the git:// server sent nothing for " + seconds_text(limits.inactivity));
  }
}

// A stream over the connected socket; each read and write first waits for readiness under the
// shared deadline and limits.
class GitProtocolStream : public SmartStream {
 public:
  GitProtocolStream(int fd, TransferLimits limits, Clock::time_point deadline)
      : socket_(fd), limits_(limits), deadline_(deadline) {}

  // Returns after the first successful recv, which may hold fewer bytes than size; 0 means the
  // server closed the connection. EAGAIN after a ready poll and EINTR go back to waiting.
  TransportResult<size_t> read(char* buffer, size_t size) override {
    for (;;) {
      if (auto ready = wait_for(socket_.fd(), POLLIN, deadline_, limits_); !ready) {
        return std::unexpected(ready.error());
      }
      ssize_t got = ::recv(socket_.fd(), buffer, size, 0);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno != EAGAIN && errno != EINTR) {
        return net_error(std::string("git:// read: ") + std::strerror(errno));
      }
    }
  }

  // Sends until every byte is out, resuming after partial sends; MSG_NOSIGNAL makes a closed peer
  // an EPIPE error instead of a SIGPIPE.
  TransportResult<void> write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      if (auto ready = wait_for(socket_.fd(), POLLOUT, deadline_, limits_); !ready) return ready;
      ssize_t put = ::send(socket_.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (put > 0) {
        bytes.remove_prefix(static_cast<size_t>(put));
      } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
        return net_error(std::string("git:// write: ") + std::strerror(errno));
      }
    }
    return {};
  }

 private:
  Socket socket_;
  TransferLimits limits_;
  Clock::time_point deadline_;
};

struct AddressList {
  addrinfo* head = nullptr;
  ~AddressList() {
    if (head != nullptr) freeaddrinfo(head);
  }
};

// A non-blocking TCP connection to the first address that answers within the limits.
TransportResult<int> connect_to(const GitProtocolAddress& address, Clock::time_point deadline,
                                const TransferLimits& limits) {
  addrinfo hints{};
  // AF_UNSPEC lets the resolver return both IPv4 and IPv6 addresses, which are tried in its order.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  AddressList found;
  if (int rc = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found.head);
      rc != 0) {
    return net_error("cannot resolve " + address.host + ": " + gai_strerror(rc));
  }
  std::string last_error = "no address";
  for (addrinfo* entry = found.head; entry != nullptr; entry = entry->ai_next) {
    // SOCK_NONBLOCK makes connect return EINPROGRESS at once, so the wait below can apply the
    // limits.
    int fd = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                      entry->ai_protocol);
    if (fd < 0) {
      last_error = std::strerror(errno);
      continue;
    }
    // Wrapping fd at once closes it on every continue; only release keeps it open.
    Socket socket(fd);
    if (::connect(fd, entry->ai_addr, entry->ai_addrlen) != 0 && errno != EINPROGRESS) {
      last_error = std::strerror(errno);
      continue;
    }
    // A wait that fails on one address ends the whole attempt rather than trying the next address.
    if (auto ready = wait_for(fd, POLLOUT, deadline, limits); !ready) {
      return std::unexpected(ready.error());
    }
    int error = 0;
    socklen_t length = sizeof error;
    // After the socket turns writable, SO_ERROR tells whether the connection succeeded; a refusal
    // moves on to the next address.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) {
      last_error = std::strerror(error);
      continue;
    }
    return socket.release();
  }
  // Reports the last address's failure, or "no address" when the loop never set it.
  return net_error("cannot connect to " + address.host + ":" + address.port + ": " + last_error);
}

}  // namespace

TransportResult<GitProtocolAddress> parse_git_protocol_url(const std::string& url) {
  static constexpr std::string_view kScheme = "git://";
  if (url.size() < kScheme.size() ||
      !std::equal(kScheme.begin(), kScheme.end(), url.begin(), [](char a, char b) {
        return a == std::tolower(static_cast<unsigned char>(b));
      })) {
    return net_error("not a git:// URL");
  }
  if (has_control_character(url)) return net_error("git:// URL contains control characters");
  const std::string rest = url.substr(kScheme.size());
  const size_t slash = rest.find('/');
  if (slash == std::string::npos || slash == 0) return net_error("git:// URL has no host or path");
  const std::string authority = rest.substr(0, slash);
  GitProtocolAddress address;
  address.port = "9418";
  // Bracketed IPv6: "[::1]:9419" gives host "::1" and port "9419"; anything but ':' after ']' is
  // rejected.
  if (authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return net_error("git:// URL has an unclosed IPv6 host");
    address.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return net_error("git:// URL has a malformed host");
      address.port = authority.substr(close + 2);
    }
  } else {
    // Otherwise the first colon splits host from port, and without one the default 9418 stays;
    // "host:" leaves an empty port, which is rejected below.
    const size_t colon = authority.find(':');
    address.host = authority.substr(0, colon);
    if (colon != std::string::npos) address.port = authority.substr(colon + 1);
  }
  // The port must be all digits; its numeric range is not checked here.
  if (address.host.empty() || address.port.empty() ||
      !std::all_of(address.port.begin(), address.port.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return net_error("git:// URL has a malformed host or port");
  }
  address.path = rest.substr(slash);
  // "/~user/repo" names a user's repository: the server expects it without the slash.
  if (address.path.size() > 1 && address.path[1] == '~') address.path.erase(0, 1);
  // The host parameter uses the authority as written, brackets and port included.
  address.host_parameter = "host=" + authority;
  return address;
}

// The operation deadline starts when the transport is constructed, and every stream it opens
// shares it.
GitProtocolTransport::GitProtocolTransport(TransferLimits limits)
    : limits_(limits), deadline_(Clock::now() + limits.operation) {}

TransportResult<std::unique_ptr<SmartStream>> GitProtocolTransport::action(const std::string& url,
                                                                           SmartService service) {
  auto address = parse_git_protocol_url(url);
  if (!address) return std::unexpected(address.error());
  auto fd = connect_to(*address, deadline_, limits_);
  if (!fd) return std::unexpected(fd.error());
  auto stream = std::make_unique<GitProtocolStream>(*fd, limits_, deadline_);
  std::string request(service_program(service));
  request += ' ';
  request += address->path;
  request += '\0';
  request += address->host_parameter;
  request += '\0';
  if (auto sent = stream->write_all(pkt_line::packet(request)); !sent) {
    return std::unexpected(sent.error());
  }
  return stream;
}

// Nothing to release here: each stream owns its socket and closes it on destruction.
TransportResult<void> GitProtocolTransport::close() {
  return {};
}

// Each call builds a new GitProtocolTransport with the current transfer limits, so its deadline
// starts when libgit2 asks for the transport.
int git_protocol_transport_factory(git_transport** out, git_remote* owner, void*) noexcept {
  return guarded_git(GIT_ERROR_NONE, "Git protocol transport failure", [&] {
    return make_smart_transport(
        out, owner, std::make_unique<GitProtocolTransport>(transfer_limits()), SmartMode::Stateful);
  });
}

}  // namespace git_client
