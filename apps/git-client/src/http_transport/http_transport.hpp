/*
 * Declares the transport that turns libgit2's smart-transport actions into HTTP requests. The
 * client and the credential scopes are fixed at construction, while the per-operation state lives
 * in a slot shared with every stream the transport creates.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "http_transport/credential_scope.hpp"
#include "http_transport/http_client.hpp"
#include "http_transport/http_operation_state.hpp"
#include "smart_transport/smart_transport.hpp"

namespace git_client::http {

// Git's stateless smart-HTTP protocol for one fetch or push.
class HttpTransport : public SmartTransport {
 public:
  HttpTransport(std::shared_ptr<HttpClient> client, std::vector<CredentialScope> scopes,
                HttpClock clock = nullptr);
  ~HttpTransport() override;

  TransportResult<std::unique_ptr<SmartStream>> action(const std::string& url,
                                                       SmartService service) override;
  TransportResult<void> close() override;

  const std::vector<CredentialScope>& scopes() const { return scopes_; }

 private:
  TransportResult<void> start_operation(HttpOperationSlot::Lock& lock, const std::string& url);

  std::shared_ptr<HttpClient> client_;
  std::vector<CredentialScope> scopes_;
  HttpClock clock_;
  // Shared with each HttpStream, so a POST stream can still reach the operation state after action
  // has returned.
  std::shared_ptr<HttpOperationSlot> slot_;
};

}  // namespace git_client::http
