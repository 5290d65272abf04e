#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/process.hpp"
#include "testing/temp_repo.hpp"

namespace git_client::testing {

// A key pair made by ssh-keygen; the public key as its fields.
struct SshKeyPair {
  std::filesystem::path private_key;
  std::string type;    // "ssh-ed25519", "ssh-rsa"
  std::string base64;  // the wire blob, as known_hosts and authorized_keys write it
  std::string line() const { return type + " " + base64; }
};

// A fresh ed25519 key in `dir`.
SshKeyPair make_ed25519_key(const std::filesystem::path& dir, const std::string& name);
// An RSA key made once per test process (RSA generation takes most of a second).
const SshKeyPair& shared_rsa_key();

// A child process stopped (SIGTERM, then waited for) when the owner goes away.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& log_file);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

 private:
  BackgroundProcess process_;
};

// An ssh-agent listening on a private socket.
class SshAgent {
 public:
  SshAgent();
  const std::string& socket_path() const { return socket_; }
  void add(const SshKeyPair& key) const;

 private:
  TempDir dir_;
  std::string socket_;
  std::unique_ptr<ChildProcess> process_;
};

struct SshServerOptions {
  // Public keys ("type base64") allowed to log in as the current user.
  std::vector<std::string> authorized_keys;
  // When set, the server runs this instead of the command the client asks for.
  std::string force_command;
};

// An OpenSSH server on 127.0.0.1 with its own configuration, host key and log, running as the
// current user. The remote command goes through the user's login shell, as with any SSH server.
class SshServer {
 public:
  explicit SshServer(const SshServerOptions& options);
  uint16_t port() const { return port_; }
  const SshKeyPair& host_key() const { return host_key_; }
  // "[127.0.0.1]:port type base64", the line that makes the server trusted.
  std::string known_hosts_line() const;
  // What sshd wrote to its log so far.
  std::string log() const;
  // Waits up to a few seconds for `text` to appear in the log.
  bool wait_for_log(const std::string& text) const;
  // How often `text` occurs in the log.
  size_t count_in_log(const std::string& text) const;

 private:
  TempDir dir_;
  SshKeyPair host_key_;
  uint16_t port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

// A TCP listener on 127.0.0.1 that accepts connections and never says anything.
class SilentTcpServer {
 public:
  SilentTcpServer();
  SilentTcpServer(const SilentTcpServer&) = delete;
  SilentTcpServer& operator=(const SilentTcpServer&) = delete;
  ~SilentTcpServer();
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace git_client::testing
