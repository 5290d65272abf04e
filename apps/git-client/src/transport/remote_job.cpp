/*
 * Maps a job kind to fetch, pull or push, and wraps that call as a worker thread's body. The
 * transfer-control and credentials scopes are held open around the operation. The one outcome,
 * with a requested cancel turning any failure into the cancelled text, goes out through the
 * request's sender.
 */
#include "transport/remote_job.hpp"

#include "transport/fetch.hpp"
#include "transport/pull.hpp"
#include "transport/push.hpp"
#include "transport/transfer_callbacks.hpp"

namespace git_client {

Result<std::string> run_remote_operation(RemoteJobKind kind, const std::string& repository_path,
                                         const std::optional<std::string>& remote) {
  switch (kind) {
    case RemoteJobKind::Fetch: {
      auto fetched = fetch_remote(repository_path, remote);
      if (!fetched) return fail(fetched.error());
      // Fetch reports only the remote's name, so the sentence is built here: "origin" becomes
      // "Fetched origin". Pull and push return their own sentences.
      return "Fetched " + *fetched;
    }
    case RemoteJobKind::Pull:
      return pull_branch(repository_path, remote);
    case RemoteJobKind::Push:
      return push_branch(repository_path, remote);
  }
  // Reached only for a kind value outside the three enumerators.
  return fail("unknown remote operation");
}

void run_remote_job(RemoteJobRequest request, const RemoteOperation& operation) {
  // The lambda bounds both scopes, so they end before the result is sent.
  Result<std::string> outcome = [&] {
    TransferControl::Scope scope(request.control.get());
    http::InteractiveCredentials::Scope credentials(request.credentials.get());
    return operation(request.kind, request.repository_path, request.remote);
  }();
  // Starts from the success text. Both failure branches below replace it, so the empty string
  // never stands for a failure.
  RemoteJobResult result = outcome ? *outcome : std::string();
  // Whatever failure a cancel caused on the way out, the user asked for it to stop.
  if (!outcome && request.control && request.control->cancel_requested()) {
    result = std::unexpected(Error(kCancelledText));
  } else if (!outcome) {
    result = std::unexpected(std::move(outcome.error()));
  }
  // Sending consumes the sender. If the main thread has already dropped its receiver, the result
  // is discarded.
  std::move(request.sender).send(std::move(result));
}

}  // namespace git_client
