#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "transport/remote_job.hpp"
#include "transport/remote_worker_host.hpp"
#include "workers/commit_changes_cache.hpp"
#include "workers/local_change.hpp"
#include "workers/repository_worker.hpp"

namespace git_client {

// The repository the window works on: a real one on disk, or the demonstration repository in
// memory. Local changes go in as values and run in order; what each leaves comes back as a
// finished job with the state to show.
class Repository {
 public:
  virtual ~Repository() = default;

  // Where the repository is on disk; absent for the demonstration repository.
  virtual std::optional<std::string> path() const = 0;
  // Why this repository cannot take `change` at all; asked before the change is queued.
  virtual std::optional<std::string> refusal(const LocalChange& change) const = 0;
  // Queues `change`, then a load of the state it leaves.
  virtual JobId submit(LocalChange change) = 0;
  // Queues a read of what `commit` changed, delivered into `into` (begun there by the caller);
  // nothing loads after it.
  virtual void read_commit_changes(const CommitInfo& commit,
                                   std::shared_ptr<CommitChangesCache> into) = 0;
  // Queues a load of the repository as it is now.
  virtual JobId reload() = 0;
  // The Fetch, Pull and Push buttons: a refusal's text, or nothing.
  virtual Status remote_button(RemoteWorkerHost& host, RemoteJobKind kind) = 0;
  // Finished jobs not taken yet, oldest first; never waits.
  virtual std::vector<FinishedJob> take_finished() = 0;
  // Whether finished jobs wait to be taken.
  virtual bool has_finished() const = 0;
  // When the oldest unfinished job was queued; absent when all have finished.
  virtual std::optional<std::chrono::steady_clock::time_point> busy_since() const = 0;
  // Blocks until every queued job has finished.
  virtual void wait_until_idle() = 0;
};

// The repository whose work tree is at `path`, worked on by its own repository worker.
std::unique_ptr<Repository> real_repository(std::string path);
// The demonstration repository, starting from `state`: changes move files and make commits in
// memory only.
std::unique_ptr<Repository> demonstration_repository(SharedState state);

}  // namespace git_client
