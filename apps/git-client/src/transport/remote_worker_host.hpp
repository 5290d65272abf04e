#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "transport/remote_job.hpp"

namespace git_client {

// The three localized texts of remote work.
enum class RemoteText { Running, Busy, WorkerStopped };

// Catalog key of a text: "git-remote-running", "git-remote-busy", "git-remote-worker-stopped".
std::string_view remote_text_key(RemoteText text);
// The en-US wording, for hosts without a catalog.
std::string_view remote_text_en_us(RemoteText text);

// The part of the application state the remote worker reads and writes. All calls happen on
// the main thread; nothing here is ever handed to a worker thread.
class RemoteWorkerHost {
 public:
  virtual ~RemoteWorkerHost() = default;

  // Path of the open repository; absent for the demonstration repository or no repository.
  virtual std::optional<std::string> repository_path() const = 0;
  // The one slot for the job in flight.
  virtual std::optional<RemoteJob>& remote_job() = 0;
  // The status line's message; nullopt clears it.
  virtual void set_status_message(std::optional<std::string> message) = 0;
  // What a finished job did ("Pulled 3 commits into main"): news, not a failure.
  virtual void set_status_news(std::string message) { set_status_message(std::move(message)); }
  // Re-reads the repository snapshot after a job ended.
  virtual void reload_snapshot() = 0;
  // The text for `text` in the user's language.
  virtual std::string localized(RemoteText text) const = 0;
  // A job ended wanting credentials from the user: true when the host asks for them (and later
  // calls RemoteWorker::retry_with_credentials), false to report the failure as it is.
  virtual bool ask_for_credentials(const CredentialsRequest& /*request*/) { return false; }
};

}  // namespace git_client
