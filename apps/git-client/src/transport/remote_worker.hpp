#pragma once

#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "transport/remote_job.hpp"
#include "transport/remote_worker_host.hpp"

namespace git_client {

inline constexpr std::string_view REMOTE_OPERATION_KIND = "git.remote";
inline constexpr std::string_view REMOTE_FAILED_ERROR_KIND = "git.remote_failed";

// Answers to the lifecycle-aware dispatch's status query.
struct RemoteJobNoNews {};
struct RemoteJobRunning {
  OperationId operation_id;
  std::string operation_kind;  // REMOTE_OPERATION_KIND
  std::string text;            // the localized running text
};
struct RemoteJobCompleted {
  OperationId operation_id;
};
struct RemoteJobFailed {
  OperationId operation_id;
  std::string error_kind;  // REMOTE_FAILED_ERROR_KIND
  std::string message;
};
using RemoteJobStatus =
    std::variant<RemoteJobNoNews, RemoteJobRunning, RemoteJobCompleted, RemoteJobFailed>;

// Runs fetch, pull and push one at a time on a "git-remote" thread and hands the outcome back
// to the main thread. Every member runs on the main thread and never waits for the work; the
// job's thread is joined when its record goes, after it sent its result (or at exit).
class RemoteWorker {
 public:
  // Starts a job unless one exists or there is no repository; clears the status message.
  // Refusals: the localized busy text, "remote operation requires a repository", or the
  // operating system's text when no thread can be created.
  static Status start(RemoteWorkerHost& host, RemoteJobKind kind, std::optional<std::string> remote,
                      std::optional<OperationId> operation_id,
                      RemoteOperation operation = run_remote_operation);

  // Runs the job of `request` once more with what the user entered for its address; the same
  // refusals as start. A second refusal by the server ends in "authentication failed".
  static Status retry_with_credentials(RemoteWorkerHost& host, const CredentialsRequest& request,
                                       http::EnteredCredentials entered,
                                       RemoteOperation operation = run_remote_operation);

  // The running job's latest transfer progress; nothing before the first report or without a job.
  static std::optional<TransferProgress> progress(RemoteWorkerHost& host);
  // Asks the running job to stop; it ends soon after with "cancelled" and changes nothing.
  static void cancel(RemoteWorkerHost& host);

  // True while a job exists, after putting the localized busy text into the status message.
  static bool refuse_if_busy(RemoteWorkerHost& host);

  // Collects a finished job's result: sets the status message, reloads the snapshot, and ends
  // a job without operation id at once.
  static void poll(RemoteWorkerHost& host);

  // The news for the job started with `operation_id`: running once, then nothing until it
  // ends, then completed or failed once, which also ends the job.
  static RemoteJobStatus status(RemoteWorkerHost& host, const OperationId& operation_id);

 private:
  static Status start_job(RemoteWorkerHost& host, RemoteJobKind kind,
                          std::optional<std::string> remote,
                          std::optional<OperationId> operation_id, RemoteOperation operation,
                          std::shared_ptr<http::InteractiveCredentials> credentials);
};

}  // namespace git_client
