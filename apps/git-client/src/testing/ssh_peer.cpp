/*
 * Starts real OpenSSH programs for tests: key pairs from ssh-keygen, an ssh-agent on a private
 * socket, and an sshd on loopback with a generated configuration, plus a TCP listener that never
 * replies. Each long-running child lives in a ChildProcess that appends its output to a log file
 * in the owner's TempDir and is sent SIGTERM on destruction. Readiness is polled with wait_until
 * every 10 ms for about 5 s: the agent is ready once its socket file exists, and sshd once its log
 * says it is listening.
 */
#include "testing/ssh_peer.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace git_client::testing {
namespace fs = std::filesystem;
namespace {

// Reads a whole file; a missing file yields an empty string rather than an error, which lets the
// log checks run before sshd has written anything.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Runs a command and throws on a nonzero exit, putting stderr and then stdout in the message.
void run_or_throw(const std::vector<std::string>& argv, const ProcessOptions& options = {}) {
  auto result = run_process(argv, options);
  if (result.exit_status != 0) {
    throw std::runtime_error(argv[0] + " failed: " + result.err + result.out);
  }
}

// -N with an empty argument gives the key no passphrase, so nothing prompts; -C sets the comment
// to name and -q silences ssh-keygen. The .pub file reads "type base64 comment": the first two
// words fill the pair and the comment is ignored.
SshKeyPair make_key(const fs::path& dir, const std::string& name, std::vector<std::string> type) {
  fs::path key = dir / name;
  std::vector<std::string> argv = {"ssh-keygen", "-q", "-N", "", "-C", name, "-f", key.string()};
  argv.insert(argv.end(), type.begin(), type.end());
  run_or_throw(argv);
  std::istringstream fields(read_text(key.string() + ".pub"));
  SshKeyPair pair;
  pair.private_key = key;
  fields >> pair.type >> pair.base64;
  return pair;
}

// A port the kernel just handed out and released; the server binds it right after.
uint16_t free_port() {
  // Binding port 0 on loopback lets the kernel choose a free port; the socket is closed again and
  // only the number is returned.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// Checks the condition up to 500 times, 10 ms apart, so it gives up after about 5 s plus the time
// the checks take.
template <class Condition>
bool wait_until(Condition condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

SshKeyPair make_ed25519_key(const fs::path& dir, const std::string& name) {
  return make_key(dir, name, {"-t", "ed25519"});
}

// Both statics are built on the first call; dir is declared first, so it exists before the key is
// written and is destroyed after it at exit.
const SshKeyPair& shared_rsa_key() {
  static TempDir dir;
  static SshKeyPair key = make_key(dir.path(), "rsa_key", {"-t", "rsa", "-b", "3072"});
  return key;
}

// The options are built in a lambda because process_ must be set up in the member initializer
// list; stdout and stderr both append to the same log file.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, const fs::path& log_file)
    : process_(argv, [&] {
        BackgroundOptions options;
        options.out_file = options.err_file = log_file.string();
        options.append = true;
        return options;
      }()) {
  // A pid of zero or less counts as a failed start.
  if (process_.pid() <= 0) throw std::runtime_error("cannot start " + argv[0]);
}

ChildProcess::~ChildProcess() {
  // Asks stop for SIGTERM with a 30-second bound.
  process_.stop(SIGTERM, std::chrono::seconds(30));
}

SshAgent::SshAgent() {
  socket_ = (dir_.path() / "agent.sock").string();
  // -D keeps the agent in the foreground so the ChildProcess owns it, and -a puts its socket
  // inside dir_; process_ is declared after dir_, so the agent is stopped before the folder is
  // removed.
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"ssh-agent", "-D", "-a", socket_}, dir_.path() / "agent.log");
  // The socket file appears once the agent listens; if it does not appear in time, the agent's log
  // goes into the error.
  if (!wait_until([&] { return fs::exists(socket_); })) {
    throw std::runtime_error("ssh-agent did not start: " + read_text(dir_.path() / "agent.log"));
  }
}

void SshAgent::add(const SshKeyPair& key) const {
  ProcessOptions options;
  // ssh-add finds the agent only through SSH_AUTH_SOCK, which is set just for this child.
  options.env["SSH_AUTH_SOCK"] = socket_;
  run_or_throw({"ssh-add", "-q", key.private_key.string()}, options);
}

SshServer::SshServer(const SshServerOptions& options) {
  // Privilege separation needs this folder when sshd starts as root.
  if (geteuid() == 0) fs::create_directories("/run/sshd");
  // Each server makes its own host key in its folder, and known_hosts_line publishes it.
  host_key_ = make_ed25519_key(dir_.path(), "host_ed25519");
  // The port is chosen before sshd starts because it must be written into the configuration.
  port_ = free_port();
  std::string authorized;
  // One key per line, as authorized_keys expects; an empty list yields an empty file, which
  // authorizes no key.
  for (const auto& key : options.authorized_keys) authorized += key + "\n";
  write_text(dir_.path() / "authorized_keys", authorized);
  // StrictModes no lets sshd accept the key and configuration files in a temporary folder whatever
  // their modes; with passwords, keyboard-interactive and PAM off, only public keys can log in;
  // VERBOSE logging records accepted keys where wait_for_log and count_in_log can find them.
  std::ostringstream config;
  config << "Port " << port_ << "\n"
         << "ListenAddress 127.0.0.1\n"
         << "HostKey " << host_key_.private_key.string() << "\n"
         << "PidFile " << (dir_.path() / "sshd.pid").string() << "\n"
         << "AuthorizedKeysFile " << (dir_.path() / "authorized_keys").string() << "\n"
         << "PasswordAuthentication no\n"
         << "KbdInteractiveAuthentication no\n"
         << "PermitRootLogin prohibit-password\n"
         << "UsePAM no\n"
         << "StrictModes no\n"
         << "LogLevel VERBOSE\n";
  // An empty force_command leaves the command the client asks for in effect.
  if (!options.force_command.empty()) config << "ForceCommand " << options.force_command << "\n";
  write_text(dir_.path() / "sshd_config", config.str());
  // -D keeps sshd in the foreground, -e sends its log to stderr, which ChildProcess appends to
  // sshd.log, and -f points at the generated configuration.
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/sbin/sshd", "-D", "-e", "-f",
                               (dir_.path() / "sshd_config").string()},
      dir_.path() / "sshd.log");
  // Readiness comes from the log: a probing connection would show up in it as a client.
  if (!wait_for_log("Server listening on")) {
    throw std::runtime_error("sshd did not start: " + log());
  }
}

std::string SshServer::known_hosts_line() const {
  return "[127.0.0.1]:" + std::to_string(port_) + " " + host_key_.line();
}

std::string SshServer::log() const {
  return read_text(dir_.path() / "sshd.log");
}

bool SshServer::wait_for_log(const std::string& text) const {
  return wait_until([&] { return log().find(text) != std::string::npos; });
}

size_t SshServer::count_in_log(const std::string& text) const {
  std::string all = log();
  size_t count = 0;
  // Each search starts one past the last match, so overlapping occurrences count too; an empty
  // text counts one more than the length of the log.
  for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
  return count;
}

// Binding port 0 on loopback lets the kernel pick the port, which getsockname reads back. The
// backlog of 8 lets clients complete their connections although nothing ever calls accept, so they
// wait on a connection that sends nothing.
SilentTcpServer::SilentTcpServer() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd_, 8) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  socklen_t length = sizeof address;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

SilentTcpServer::~SilentTcpServer() {
  ::close(fd_);
}

}  // namespace git_client::testing
