#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "testing/process.hpp"

namespace git_client::testing {

// A free TCP port on 127.0.0.1 at the time of the call (bound to port 0, then released).
int free_loopback_port();

// `git daemon` serving every repository under a folder on a loopback port, with pushes
// enabled. Started by the constructor, which returns once the daemon accepts connections;
// stopped, with the processes it forked, by the destructor.
class GitDaemon {
 public:
  explicit GitDaemon(const std::filesystem::path& base_path);
  GitDaemon(const GitDaemon&) = delete;
  GitDaemon& operator=(const GitDaemon&) = delete;
  ~GitDaemon();

  int port() const { return port_; }
  // "git://127.0.0.1:{port}/{relative}".
  std::string url(const std::string& relative) const;
  // Stops the daemon and its children with SIGSTOP (a server that no longer answers while its
  // connections stay open) and lets them go on with SIGCONT.
  void pause() const;
  void resume() const;

 private:
  void wait_until_accepting();
  void stop();
  int port_ = 0;
  std::unique_ptr<BackgroundProcess> process_;
};

}  // namespace git_client::testing
