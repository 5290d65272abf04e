#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "http_transport/credentials.hpp"

namespace git_client::http {

// An address that answered 401 while no credential helper had a user name and password for it.
struct CredentialsNeeded {
  std::string url;                      // without user name or password
  std::optional<std::string> username;  // from the URL or credential.username
};

// What the user typed for one address, for one more attempt of the job that needed it.
struct EnteredCredentials {
  std::string url;  // the address they were asked for
  Credentials credentials;
  // Hand them to the credential helpers ("git credential approve") once the server accepted them.
  bool remember = false;
};

// Shared by a remote job's thread and the window: the transport records the address it needed
// credentials for, and a retried job carries what the user entered. Without one on the thread
// the transport asks nobody and fails as before.
class InteractiveCredentials {
 public:
  InteractiveCredentials() = default;
  explicit InteractiveCredentials(EnteredCredentials entered) : entered_(std::move(entered)) {}
  InteractiveCredentials(const InteractiveCredentials&) = delete;
  InteractiveCredentials& operator=(const InteractiveCredentials&) = delete;

  // The answer this attempt carries; fixed at construction, so readable from any thread.
  const EnteredCredentials* entered() const { return entered_ ? &*entered_ : nullptr; }

  void record_needed(CredentialsNeeded needed);
  std::optional<CredentialsNeeded> needed() const;

  // Makes `credentials` the calling thread's current one until the scope ends.
  class Scope {
   public:
    explicit Scope(InteractiveCredentials* credentials);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();

   private:
    InteractiveCredentials* previous_;
  };
  static InteractiveCredentials* current();

 private:
  const std::optional<EnteredCredentials> entered_;
  mutable std::mutex mutex_;
  std::optional<CredentialsNeeded> needed_;
};

}  // namespace git_client::http
