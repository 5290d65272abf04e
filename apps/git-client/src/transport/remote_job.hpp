#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/error.hpp"
#include "http_transport/interactive_credentials.hpp"
#include "smart_transport/transfer_control.hpp"
#include "transport/result_channel.hpp"

namespace git_client {

enum class RemoteJobKind { Fetch, Pull, Push };

// Identifies a job started through lifecycle-aware dispatch; compared byte for byte.
using OperationId = std::array<std::uint8_t, 16>;

// Everything a worker thread needs, owned by that thread once it starts.
struct RemoteJobRequest {
  ResultSender sender;
  std::string repository_path;
  std::optional<std::string> remote{};
  RemoteJobKind kind = RemoteJobKind::Fetch;
  // Progress out, cancel in; shared with the application's record of the job.
  std::shared_ptr<TransferControl> control;
  // The address that needed credentials out, the user's answer in; shared like `control`.
  std::shared_ptr<http::InteractiveCredentials> credentials{};
};

// The application's record of the job in flight (at most one exists).
struct RemoteJob {
  ResultReceiver receiver;
  std::optional<RemoteJobResult> result;  // empty while the job is pending
  std::optional<OperationId> operation_id;
  bool running_reported = false;
  // The job's thread, joined when the record goes: at the latest when the application exits.
  std::jthread thread;
  // The job's latest progress and the cancel request; null for records made without a worker.
  std::shared_ptr<TransferControl> control;
  // What the job needs to be run again with credentials from the user.
  RemoteJobKind kind = RemoteJobKind::Fetch;
  std::optional<std::string> remote{};
  std::shared_ptr<http::InteractiveCredentials> credentials{};
};

// A job that ended because an HTTP(S) remote wanted credentials no helper had: what the window
// asks the user for, and what it needs to run the job once more with the answer.
struct CredentialsRequest {
  RemoteJobKind kind = RemoteJobKind::Fetch;
  std::optional<std::string> remote{};
  http::CredentialsNeeded needed{};
};

// The procedure a job runs on its thread, given the kind, the repository path and the
// requested remote. The worker normally runs run_remote_operation; tests substitute their own.
// It returns the sentence of what it did.
using RemoteOperation = std::function<Result<std::string>(
    RemoteJobKind, const std::string& repository_path, const std::optional<std::string>& remote)>;

// Fetch, pull or push for `kind`, with the sentence of what it did.
Result<std::string> run_remote_operation(RemoteJobKind kind, const std::string& repository_path,
                                         const std::optional<std::string>& remote);

// The body of a worker thread: runs the operation and sends its one result, a failure being
// rendered with its whole chain, or as "cancelled" once a cancel was requested. If the operation
// throws, nothing is sent, and the closed channel reports the worker as stopped.
void run_remote_job(RemoteJobRequest request, const RemoteOperation& operation);

}  // namespace git_client
