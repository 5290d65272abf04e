/*
 * Starts a git daemon on a loopback port for the transport tests and stops it again. The
 * constructor picks a port with free_loopback_port, launches the daemon as a background process in
 * its own process group, and polls with wait_until_accepting until a TCP connect to the port
 * succeeds. stop, also run by the destructor, first resumes and then terminates that process;
 * pause and resume send SIGSTOP and SIGCONT so a test can freeze the server while its connections
 * stay open.
 */
#include "git_daemon.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "testing/temp_repo.hpp"

namespace git_client::testing {
namespace {

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// Owns one TCP socket descriptor and closes it on destruction; SOCK_CLOEXEC keeps it out of
// processes started by the tests, and a failed socket call throws with errno's text.
class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  }
  ~Socket() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// A successful connect means the daemon is listening; each probe opens and closes its own socket.
bool accepts_connections(int port) {
  Socket s;
  sockaddr_in addr = loopback(port);
  return ::connect(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

}  // namespace

int free_loopback_port() {
  Socket s;
  sockaddr_in addr = loopback(0);
  if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    throw std::runtime_error(std::string("bind: ") + std::strerror(errno));
  }
  socklen_t len = sizeof addr;
  // getsockname reads back the port the kernel assigned to the port-0 bind; ntohs turns it into
  // host order.
  if (::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error(std::string("getsockname: ") + std::strerror(errno));
  }
  return ntohs(addr.sin_port);
}

GitDaemon::GitDaemon(const std::filesystem::path& base_path) : port_(free_loopback_port()) {
  isolated_home();
  BackgroundOptions options;
  // Its own process group, so that stopping it also stops the per-connection children. Its
  // output goes nowhere: each readiness probe makes the daemon complain that the peer hung up.
  options.own_process_group = true;
  process_ = std::make_unique<BackgroundProcess>(
      std::vector<std::string>{"git", "daemon", "--reuseaddr", "--base-path=" + base_path.string(),
                               "--export-all", "--enable=receive-pack", "--listen=127.0.0.1",
                               "--port=" + std::to_string(port_), base_path.string()},
      options);
  // A pid of zero or less means the process could not be launched.
  if (process_->pid() <= 0) throw std::runtime_error("cannot start git daemon");
  // If the daemon never becomes ready it is stopped before rethrowing, since a destructor does not
  // run for a constructor that throws.
  try {
    wait_until_accepting();
  } catch (...) {
    stop();
    throw;
  }
}

void GitDaemon::wait_until_accepting() {
  // Probes every 10 ms for up to 20 seconds, and fails at once if the daemon process has already
  // exited.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!accepts_connections(port_)) {
    if (!process_->running()) {
      throw std::runtime_error("git daemon exited before accepting connections");
    }
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("git daemon did not accept connections within 20 s");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

GitDaemon::~GitDaemon() {
  stop();
}

void GitDaemon::pause() const {
  process_->send_signal(SIGSTOP);
}

void GitDaemon::resume() const {
  process_->send_signal(SIGCONT);
}

void GitDaemon::stop() {
  // process_ is null after a first stop, so a later call, such as the destructor's, returns
  // without signalling.
  if (!process_) return;
  process_->send_signal(SIGCONT);  // a paused daemon acts on SIGTERM only once it runs again
  // Asks the background process to end on SIGTERM, with up to 30 seconds for it to do so, and then
  // drops it.
  process_->stop(SIGTERM, std::chrono::seconds(30));
  process_.reset();
}

std::string GitDaemon::url(const std::string& relative) const {
  return "git://127.0.0.1:" + std::to_string(port_) + "/" + relative;
}

}  // namespace git_client::testing
