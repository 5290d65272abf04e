/*
 * Runs one SSH connection for a Git transport in libssh's non-blocking mode. open builds the
 * session under its mutex. establish then connects, checks the host key against known_hosts,
 * authenticates through the agent and opens a channel, retrying each step around a socket wait
 * until it succeeds, fails, is cancelled or hits the connect deadline. It finally installs channel
 * callbacks and sends the exec request. The callbacks queue data, exit status, exit signal and
 * close events. read drains that queue and pumps the event loop in short slices, while write_all
 * writes in chunks and then flushes. shutdown and the destructor both close the channel and
 * disconnect, which happens at most once.
 */
#include "ssh_transport/ssh_session.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/guarded.hpp"
#include "ssh_transport/known_hosts.hpp"
#include "smart_transport/transfer_control.hpp"

namespace git_client {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kNetClass = 12;
constexpr int kStreamCode = -2;
// Slice of one wait while libssh works through a multi-step exchange without telling which
// direction it waits for.
constexpr milliseconds kWaitSlice{50};

std::unexpected<TransportError> io_error(std::string message) {
  return std::unexpected(TransportError{std::move(message), kNetClass, kStreamCode});
}

// Clamped to zero, so a deadline that has passed gives a zero wait rather than a negative one.
milliseconds remaining(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
  return std::max(left, milliseconds(0));
}

// poll takes an int of milliseconds, so longer bounds are capped at INT_MAX.
int poll_timeout(milliseconds timeout) {
  return static_cast<int>(std::min<long long>(timeout.count(), INT_MAX));
}

std::string library_error(ssh_session session) {
  const char* text = ssh_get_error(session);
  if (text == nullptr || *text == '\0') return "SSH protocol error";
  return text;
}

// Waits until the connection's socket can make progress, or a slice has passed.
void wait_for_socket(ssh_session session, Clock::time_point deadline) {
  // Waits at most 50 ms, or less when the deadline is nearer. Without a socket it simply sleeps.
  // It always watches for input and for output only while libssh has writes pending. The poll
  // result is ignored because the caller retries its libssh call either way.
  milliseconds timeout = std::min(remaining(deadline), kWaitSlice);
  socket_t fd = ssh_get_fd(session);
  if (fd == SSH_INVALID_SOCKET) {
    std::this_thread::sleep_for(timeout);
    return;
  }
  pollfd entry{fd, POLLIN, 0};
  if (ssh_get_poll_flags(session) & SSH_WRITE_PENDING) entry.events |= POLLOUT;
  poll(&entry, 1, poll_timeout(timeout));
}

// Probes the agent socket by connecting once and closing immediately. A null, empty or over-long
// path counts as unreachable. sun_path starts zeroed and the length is below its size, so the
// copied path stays NUL-terminated.
bool agent_reachable(const char* socket_path) {
  if (socket_path == nullptr) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  size_t length = std::strlen(socket_path);
  if (length == 0 || length >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, socket_path, length);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

constexpr const char* kTimedOut = "SSH connection or authentication timed out";
constexpr const char* kCancelled = "cancelled";

}  // namespace

// Taking the lock lets any running read or write finish first. When shutdown_locked has
// disconnected, channel_ is already released and its reset frees nothing.
SshSession::~SshSession() {
  std::lock_guard lock(mutex_);
  shutdown_locked();
  // The channel belongs to the session: free it first, then stop polling, then the session.
  channel_.reset();
  event_.reset();
  session_.reset();
}

Result<std::shared_ptr<SshSession>> SshSession::open(const SshTarget& target,
                                                     const std::filesystem::path& known_hosts,
                                                     const SshLimits& limits) {
  // limits_ is set before establish because establish reads limits_.connect. On failure the
  // shared_ptr is dropped, and the destructor tears down whatever was built.
  auto session = std::make_shared<SshSession>();
  session->limits_ = limits;
  std::lock_guard lock(session->mutex_);
  if (auto status = session->establish(target, known_hosts); !status) {
    return fail(status.error());
  }
  return session;
}

Status SshSession::establish(const SshTarget& target, const std::filesystem::path& known_hosts) {
  // One deadline covers every step below.
  const auto deadline = Clock::now() + limits_.connect;
  session_.reset(ssh_new());
  if (!session_) return fail("cannot create an SSH session");
  ssh_session s = session_.get();
  unsigned int port = target.port;
  // Setting process_config to false stops libssh from reading SSH configuration files, so only the
  // options set here apply.
  bool process_config = false;
  long timeout_seconds = 60;
  std::string known_hosts_text = known_hosts.string();
  if (ssh_options_set(s, SSH_OPTIONS_HOST, target.host.c_str()) != SSH_OK ||
      ssh_options_set(s, SSH_OPTIONS_PORT, &port) != SSH_OK ||
      ssh_options_set(s, SSH_OPTIONS_USER, target.username.c_str()) != SSH_OK ||
      ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &process_config) != SSH_OK ||
      ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, known_hosts_text.c_str()) != SSH_OK ||
      ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeout_seconds) != SSH_OK) {
    return fail(library_error(s));
  }
  // In non-blocking mode, connect, authentication and channel opening return SSH_AGAIN, and the
  // loops below drive them to completion.
  ssh_set_blocking(s, 0);

  // Each of the three loops follows the same pattern: SSH_OK moves on and SSH_ERROR fails.
  // Otherwise the loop checks for a cancel, then the deadline, then waits at most one slice, so a
  // cancel is noticed within about 50 ms.
  for (;;) {
    int rc = ssh_connect(s);
    if (rc == SSH_OK) break;
    if (rc == SSH_ERROR) return fail(library_error(s));
    if (TransferControl::current_cancelled()) return fail(kCancelled);
    if (Clock::now() >= deadline) return fail(kTimedOut);
    wait_for_socket(s, deadline);
  }

  ssh_key raw_key = nullptr;
  if (ssh_get_server_publickey(s, &raw_key) != SSH_OK) return fail(library_error(s));
  // Owning the key frees it on every return below.
  ssh::KeyPtr server_key(raw_key);
  // The host key is checked before any authentication is attempted.
  if (auto trusted = check_host_key(target.host, target.port, server_key.get(), known_hosts);
      !trusted) {
    return trusted;
  }

  // libssh reaches the agent itself and would report an unreachable one as a plain denial.
  if (!agent_reachable(std::getenv("SSH_AUTH_SOCK"))) return fail("cannot connect to SSH agent");
  for (;;) {
    // Tries the agent's identities in its order; RSA keys sign with the SHA-2 hash the server
    // announced.
    int rc = ssh_userauth_agent(s, nullptr);
    if (rc == SSH_AUTH_SUCCESS) break;
    if (rc == SSH_AUTH_ERROR) return fail(library_error(s));
    // Both a denial and a partial success end here, because only the agent's public keys are ever
    // tried.
    if (rc == SSH_AUTH_DENIED || rc == SSH_AUTH_PARTIAL) {
      return fail(
          "SSH agent has no accepted public-key identity; add your key to the agent with "
          "ssh-add");
    }
    if (TransferControl::current_cancelled()) return fail(kCancelled);
    if (Clock::now() >= deadline) return fail(kTimedOut);
    wait_for_socket(s, deadline);
  }

  // The channel depends on the session, which is why the destructor frees the channel before the
  // session.
  channel_.reset(ssh_channel_new(s));
  if (!channel_) return fail(library_error(s));
  for (;;) {
    int rc = ssh_channel_open_session(channel_.get());
    if (rc == SSH_OK) break;
    if (rc == SSH_ERROR) return fail(library_error(s));
    if (TransferControl::current_cancelled()) return fail(kCancelled);
    if (Clock::now() >= deadline) return fail(kTimedOut);
    wait_for_socket(s, deadline);
  }

  // pump polls through this event once setup is over.
  event_.reset(ssh_event_new());
  if (!event_ || ssh_event_add_session(event_.get(), s) != SSH_OK) {
    return fail("cannot watch the SSH connection");
  }
  install_channel_callbacks();
  return start_command(target.command);
}

Status SshSession::start_command(const std::string& command) {
  command_ = command;
  // The reply is not awaited: a refusal surfaces in the first read.
  int rc = ssh_channel_request_exec(channel_.get(), command_.c_str());
  if (rc == SSH_ERROR) return fail(library_error(session_.get()));
  // While this is true, read calls ssh_channel_request_exec again on each turn until it stops
  // returning SSH_AGAIN.
  exec_reply_pending_ = rc == SSH_AGAIN;
  return {};
}

void SshSession::install_channel_callbacks() {
  // The struct is zeroed first so unset callbacks stay null. userdata lets the static callbacks
  // find this object, and ssh_callbacks_init fills in the size field libssh checks. The struct is
  // a member, so it lives as long as the channel.
  callbacks_ = {};
  callbacks_.userdata = this;
  callbacks_.channel_data_function = &SshSession::on_data;
  callbacks_.channel_exit_status_function = &SshSession::on_exit_status;
  callbacks_.channel_exit_signal_function = &SshSession::on_exit_signal;
  callbacks_.channel_close_function = &SshSession::on_close;
  ssh_callbacks_init(&callbacks_);
  ssh_set_channel_callbacks(channel_.get(), &callbacks_);
}

// If push_back throws, events_lost_ is set, and read then reports an out-of-memory error.
void SshSession::record(ChannelEvent event) noexcept {
  // libssh calls in from C: nothing may be thrown back through it.
  guarded([&] { events_.push_back(std::move(event)); },
          [&](const char*) noexcept { events_lost_ = true; });
}

// Returns the full length so libssh counts every byte as consumed, from both standard output and
// standard error. An empty chunk is queued and then skipped by read.
int SshSession::on_data(ssh_session, ssh_channel, void* data, uint32_t length, int is_stderr,
                        void* self) noexcept {
  // The server's standard error is not shown; it is consumed so the window keeps moving.
  if (is_stderr == 0) {
    auto* session = static_cast<SshSession*>(self);
    guarded([&] { session->record(std::string(static_cast<const char*>(data), length)); },
            [&](const char*) noexcept { session->events_lost_ = true; });
  }
  return static_cast<int>(length);
}

void SshSession::on_exit_status(ssh_session, ssh_channel, int status, void* self) noexcept {
  static_cast<SshSession*>(self)->record(ExitStatus{status});
}

void SshSession::on_exit_signal(ssh_session, ssh_channel, const char*, int, const char*,
                                const char*, void* self) noexcept {
  static_cast<SshSession*>(self)->record(ExitSignal{});
}

void SshSession::on_close(ssh_session, ssh_channel, void* self) noexcept {
  static_cast<SshSession*>(self)->record(ChannelClosed{});
}

// Returns false when the session is disconnected before or after the poll, or when the poll itself
// fails.
bool SshSession::pump(milliseconds timeout) {
  if (ssh_is_connected(session_.get()) == 0) return false;
  int rc = ssh_event_dopoll(event_.get(), poll_timeout(timeout));
  return rc != SSH_ERROR && ssh_is_connected(session_.get()) != 0;
}

// Requires pending_position_ to be at most pending_.size(). With 10 bytes pending and size 4,
// successive calls hand out 4, 4 and 2 bytes.
TransportResult<size_t> SshSession::hand_out_pending(char* buffer, size_t size) {
  size_t count = std::min(size, pending_.size() - pending_position_);
  std::memcpy(buffer, pending_.data() + pending_position_, count);
  pending_position_ += count;
  return count;
}

// Order matters here. Leftover data is served first, then an ended or closed stream returns 0, and
// only then are the queue and the connection consulted. Events are taken oldest first: an exit
// status of 0 is skipped, so a later close ends the stream cleanly, while a nonzero status or a
// signal becomes an error.
TransportResult<size_t> SshSession::read(char* buffer, size_t size) {
  if (size == 0) return 0;
  std::lock_guard lock(mutex_);
  if (pending_position_ < pending_.size()) return hand_out_pending(buffer, size);
  if (closed_ || channel_ended_) return 0;
  const auto deadline = Clock::now() + limits_.io;
  for (;;) {
    if (exec_reply_pending_) {
      int rc = ssh_channel_request_exec(channel_.get(), command_.c_str());
      if (rc == SSH_ERROR) return io_error("remote rejected or terminated the Git command");
      exec_reply_pending_ = rc == SSH_AGAIN;
    }
    if (events_lost_) return io_error("SSH session ran out of memory");
    while (!events_.empty()) {
      ChannelEvent event = std::move(events_.front());
      events_.pop_front();
      if (auto* data = std::get_if<std::string>(&event)) {
        if (data->empty()) continue;
        pending_ = std::move(*data);
        pending_position_ = 0;
        return hand_out_pending(buffer, size);
      }
      if (auto* exit = std::get_if<ExitStatus>(&event)) {
        if (exit->status == 0) continue;
        return io_error("remote Git command exited with status " + std::to_string(exit->status));
      }
      if (std::holds_alternative<ExitSignal>(event)) {
        return io_error("remote rejected or terminated the Git command");
      }
      // Only ChannelClosed is left at this point, and it ends the stream with 0 now and on every
      // later read.
      channel_ended_ = true;
      return 0;
    }
    if (channel_ended_) return 0;
    if (TransferControl::current_cancelled()) return io_error(kCancelled);
    if (Clock::now() >= deadline) return io_error("SSH read timed out");
    // Short turns, so that a cancel is noticed while the server sends nothing.
    if (!pump(std::min(remaining(deadline), kWaitSlice)) && events_.empty()) {
      // The connection is gone; whatever libgit2 expected more of, it reports itself.
      channel_ended_ = true;
    }
  }
}

// Writes in chunks of at most 1 MiB, so each length fits a uint32_t. ssh_channel_write may accept
// fewer bytes than asked, and the rest is retried after pumping. The final flush uses what is left
// of the same deadline, so SSH_AGAIN there means the data did not leave in time.
TransportResult<void> SshSession::write_all(std::string_view bytes) {
  if (bytes.empty()) return {};
  std::lock_guard lock(mutex_);
  if (closed_) return io_error("SSH session is closed");
  const auto deadline = Clock::now() + limits_.io;
  ssh_session s = session_.get();
  while (!bytes.empty()) {
    auto chunk = static_cast<uint32_t>(std::min<size_t>(bytes.size(), 1u << 20));
    int written = ssh_channel_write(channel_.get(), bytes.data(), chunk);
    if (written == SSH_ERROR) return io_error(library_error(s));
    bytes.remove_prefix(static_cast<size_t>(written));
    if (bytes.empty()) break;
    // The close check runs only when bytes remain, because a complete write goes straight to the
    // flush.
    if (ssh_channel_is_closed(channel_.get()) || ssh_is_connected(s) == 0) {
      return io_error("SSH channel closed by the server");
    }
    if (TransferControl::current_cancelled()) return io_error(kCancelled);
    if (Clock::now() >= deadline) return io_error("SSH write timed out");
    // The server's window is full: let libssh take in its window adjustments.
    pump(std::min(remaining(deadline), kWaitSlice));
  }
  int rc = ssh_blocking_flush(s, poll_timeout(remaining(deadline)));
  if (rc == SSH_AGAIN) return io_error("SSH write timed out");
  if (rc == SSH_ERROR) return io_error(library_error(s));
  return {};
}

void SshSession::shutdown() {
  std::lock_guard lock(mutex_);
  shutdown_locked();
}

// closed_ is set first, so the teardown runs once and later reads return 0 and writes fail.
// Teardown has its own, shorter deadline.
void SshSession::shutdown_locked() {
  if (closed_) return;
  closed_ = true;
  if (!session_ || ssh_is_connected(session_.get()) == 0) return;
  const auto deadline = Clock::now() + limits_.shutdown;
  ssh_session s = session_.get();
  if (channel_ && ssh_channel_is_open(channel_.get())) ssh_channel_close(channel_.get());
  ssh_blocking_flush(s, poll_timeout(remaining(deadline)));
  // Without one turn of the poll loop the disconnect message is lost before the socket closes.
  if (event_)
    ssh_event_dopoll(event_.get(), poll_timeout(std::min(remaining(deadline), kWaitSlice)));
  // libssh sends reason 11 (by application) with this text and an empty language tag.
  ssh_session_set_disconnect_message(s, "Git operation finished");
  ssh_disconnect(s);
  // ssh_disconnect frees the session's channels itself.
  (void)channel_.release();
}

}  // namespace git_client
