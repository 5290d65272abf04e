/*
 * Starts remote jobs on a named thread and collects their outcomes on the main thread through the
 * host's single job slot. start and retry_with_credentials both go through start_job, which
 * refuses while the slot is filled, opens a result channel, and shares one TransferControl and one
 * credentials object between the worker and the slot's record. poll turns a received result or a
 * closed channel into status text, and lets the host ask the user when a first attempt failed for
 * want of credentials. status reports a job started with an operation id and clears the slot once
 * it hands over the end.
 */
#include "transport/remote_worker.hpp"

#include <cxxabi.h>
#include <pthread.h>

#include <system_error>
#include <thread>

namespace git_client {
namespace {

// The forced unwind of pthread_exit has no exception object, so binding the catch's reference
// looks like a null reference to the undefined-behaviour sanitizer; the idiom is the documented
// one.
[[gnu::no_sanitize("null")]] void worker_thread_main(RemoteJobRequest request,
                                                     RemoteOperation operation) {
  pthread_setname_np(pthread_self(), "git-remote");
  try {
    // The request is moved into run_remote_job, so on any exception the sender is destroyed unsent
    // and the channel closes.
    run_remote_job(std::move(request), operation);
  } catch (abi::__forced_unwind&) {
    // Thread cancellation and pthread_exit unwind through here and must carry on.
    throw;
  } catch (...) {
    // The request, and with it the sender, is gone without a result: the main thread reports
    // the worker as stopped.
  }
}

}  // namespace

Status RemoteWorker::start(RemoteWorkerHost& host, RemoteJobKind kind,
                           std::optional<std::string> remote,
                           std::optional<OperationId> operation_id, RemoteOperation operation) {
  // A first attempt gets credentials with nothing entered, so poll may ask the user when it fails.
  return start_job(host, kind, std::move(remote), operation_id, std::move(operation),
                   std::make_shared<http::InteractiveCredentials>());
}

Status RemoteWorker::retry_with_credentials(RemoteWorkerHost& host,
                                            const CredentialsRequest& request,
                                            http::EnteredCredentials entered,
                                            RemoteOperation operation) {
  // The retry carries the user's entry and no operation id, so poll collects it and clears its
  // record; with something entered, poll reports its failure instead of asking again.
  return start_job(host, request.kind, request.remote, std::nullopt, std::move(operation),
                   std::make_shared<http::InteractiveCredentials>(std::move(entered)));
}

Status RemoteWorker::start_job(RemoteWorkerHost& host, RemoteJobKind kind,
                               std::optional<std::string> remote,
                               std::optional<OperationId> operation_id, RemoteOperation operation,
                               std::shared_ptr<http::InteractiveCredentials> credentials) {
  // Refused while any record exists, including a finished one still waiting for status to collect
  // it.
  if (host.remote_job()) return fail(host.localized(RemoteText::Busy));
  auto path = host.repository_path();
  if (!path) return fail("remote operation requires a repository");

  auto [sender, receiver] = make_result_channel();
  auto control = std::make_shared<TransferControl>();
  // remote is copied because the record below keeps its own copy for a credentials retry.
  RemoteJobRequest request{std::move(sender), std::move(*path), remote, kind, control, credentials};
  std::jthread worker;
  try {
    // If thread creation throws, no record is stored and the slot stays empty.
    worker = std::jthread(worker_thread_main, std::move(request), std::move(operation));
  } catch (const std::system_error& e) {
    return fail(e.code().message());
  }

  // Clears the previous outcome's text so it is not shown while this job runs.
  host.set_status_message(std::nullopt);
  host.remote_job() =
      RemoteJob{std::move(receiver),   std::nullopt, operation_id, false,
                std::move(worker),     control,      kind,         std::move(remote),
                std::move(credentials)};
  return {};
}

std::optional<TransferProgress> RemoteWorker::progress(RemoteWorkerHost& host) {
  const auto& job = host.remote_job();
  // A finished job reports no progress, even though its control still holds the last value.
  if (!job || job->result || !job->control) return std::nullopt;
  return job->control->latest();
}

void RemoteWorker::cancel(RemoteWorkerHost& host) {
  const auto& job = host.remote_job();
  // Once a result has arrived, there is nothing left to stop.
  if (job && !job->result && job->control) job->control->request_cancel();
}

bool RemoteWorker::refuse_if_busy(RemoteWorkerHost& host) {
  if (!host.remote_job()) return false;
  host.set_status_message(host.localized(RemoteText::Busy));
  return true;
}

void RemoteWorker::poll(RemoteWorkerHost& host) {
  auto& job = host.remote_job();
  if (!job || job->result) return;

  // Never blocks, so the main thread can call this repeatedly.
  auto receipt = job->receiver.try_receive();
  RemoteJobResult result;
  switch (receipt.state) {
    case ResultReceiver::State::Empty:
      return;
    case ResultReceiver::State::Closed:
      // The worker dropped its sender without sending, as happens when the operation threw.
      result = std::unexpected(Error(host.localized(RemoteText::WorkerStopped)));
      break;
    case ResultReceiver::State::Received:
      result = std::move(*receipt.result);
      break;
  }

  // Only a first attempt asks: the retry's own refusal is the answer.
  std::optional<http::CredentialsNeeded> needed;
  // Only a failure with nothing entered yet may ask; needed() may still leave it empty.
  if (!result && job->credentials && !job->credentials->entered()) {
    needed = job->credentials->needed();
  }
  if (needed && host.ask_for_credentials(CredentialsRequest{job->kind, job->remote, *needed})) {
    // The failure is not shown when the host asks, since the retry reports its own outcome.
    host.set_status_message(std::nullopt);
  } else {
    if (!result) {
      host.set_status_message(result.error().sentence());
    } else if (!result->empty()) {
      host.set_status_news(*result);
    } else {
      // An empty success sentence clears the line instead of showing news.
      host.set_status_message(std::nullopt);
    }
  }
  job->result = std::move(result);
  // Without an operation id nobody calls status, so the record goes here and its jthread is joined
  // after the worker has sent or closed its end.
  if (!job->operation_id) job.reset();
  host.reload_snapshot();
}

RemoteJobStatus RemoteWorker::status(RemoteWorkerHost& host, const OperationId& operation_id) {
  {
    const auto& job = host.remote_job();
    // Jobs started with another id, or with none, give this caller no news.
    if (!job || !job->operation_id || *job->operation_id != operation_id) {
      return RemoteJobNoNews{};
    }
  }
  poll(host);
  auto& job = host.remote_job();
  if (!job) return RemoteJobNoNews{};

  if (!job->result) {
    // Running is reported once per job; later calls stay silent until the result arrives.
    if (job->running_reported) return RemoteJobNoNews{};
    job->running_reported = true;
    return RemoteJobRunning{operation_id, std::string(REMOTE_OPERATION_KIND),
                            host.localized(RemoteText::Running)};
  }
  // Moved out first, because resetting the slot destroys the record and joins the thread.
  RemoteJobResult result = std::move(*job->result);
  job.reset();
  if (result) return RemoteJobCompleted{operation_id};
  // The dispatch gets the whole error chain, while poll's status line showed only its sentence.
  return RemoteJobFailed{operation_id, std::string(REMOTE_FAILED_ERROR_KIND),
                         result.error().full()};
}

}  // namespace git_client
