#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "subprocess.hpp"

namespace varo_ui::testing {

// A private X server for the lifetime of the test. Xvfb picks a free display number itself
// and reports it through -displayfd once it accepts connections, so parallel tests never race
// for a number.
class PrivateXServer {
 public:
  bool start(const std::string& screen = "1600x1000x24") {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    server_ = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp",
                                 "-screen", "0", screen},
        EnvChanges{}, std::string{}, std::string{}, fds[1]);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[16];
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) return false;
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
  }
  const std::string& display() const { return display_; }
  // What a program started on this server needs: its display, and no session bus. Without a
  // bus address libdbus, called from SDL's start-up, forks `dbus-launch`; a fork while other
  // threads hold the address sanitizer's allocator leaves the child hung before it can exec,
  // and the program waiting for it forever.
  EnvChanges environment() const {
    return {{"DISPLAY", display_}, {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
  }

 private:
  std::string display_;
  std::unique_ptr<BackgroundProcess> server_;
};

}  // namespace varo_ui::testing
