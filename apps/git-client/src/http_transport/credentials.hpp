#pragma once

#include <string>

namespace git_client::http {

// Overwrites the bytes of a string that held a secret, then empties it.
void wipe_secret(std::string& secret);

// A user name and password for HTTP Basic authentication. The password is wiped from memory when
// the value goes away; nothing ever prints or logs it.
struct Credentials {
  std::string username;
  std::string password;

  Credentials() = default;
  Credentials(std::string user, std::string pass)
      : username(std::move(user)), password(std::move(pass)) {}
  Credentials(const Credentials&) = default;
  Credentials& operator=(const Credentials& other) {
    if (this != &other) {
      wipe_secret(password);
      username = other.username;
      password = other.password;
    }
    return *this;
  }
  // Moving leaves the source wiped: a short password would stay in its inline buffer otherwise.
  Credentials(Credentials&& other) noexcept
      : username(std::move(other.username)), password(std::move(other.password)) {
    wipe_secret(other.password);
  }
  Credentials& operator=(Credentials&& other) noexcept {
    if (this != &other) {
      wipe_secret(password);
      username = std::move(other.username);
      password = std::move(other.password);
      wipe_secret(other.password);
    }
    return *this;
  }
  ~Credentials() { wipe_secret(password); }
};

}  // namespace git_client::http
