#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "http_transport/credential_scope.hpp"
#include "http_transport/credentials.hpp"
#include "http_transport/http_client.hpp"
#include "http_transport/http_url.hpp"

namespace git_client::http {

using HttpClock = std::function<std::chrono::steady_clock::time_point()>;

inline constexpr std::chrono::seconds kOperationLimit{180};

// What all requests of one fetch or push share: created by the transport's first action.
struct HttpOperationState {
  HttpUrl request_url;  // the remote URL without its user name
  CredentialScope scope;
  std::string remote_url;  // as libgit2 passed it, to notice a change of remote
  std::shared_ptr<HttpClient> client;
  std::optional<Credentials> credentials;
  bool authentication_attempted = false;
  // The user asked for `credentials` to be remembered; done once the server accepts them.
  bool approve_when_accepted = false;
  std::chrono::steady_clock::time_point deadline;
  HttpClock clock;
};

// The slot of a transport's operation state behind one mutex, held for the whole of a request.
// A request that leaves by an exception while holding the lock marks the slot unusable, so that
// later requests report that instead of working on half-updated state.
class HttpOperationSlot {
 public:
  class Lock {
   public:
    explicit Lock(HttpOperationSlot& slot)
        : slot_(slot), lock_(slot.mutex_), exceptions_(std::uncaught_exceptions()) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() {
      if (std::uncaught_exceptions() > exceptions_) slot_.unusable_ = true;
    }
    bool usable() const { return !slot_.unusable_; }
    std::optional<HttpOperationState>& state() { return slot_.state_; }

   private:
    HttpOperationSlot& slot_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

 private:
  std::mutex mutex_;
  bool unusable_ = false;
  std::optional<HttpOperationState> state_;
};

}  // namespace git_client::http
