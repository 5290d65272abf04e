#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/error.hpp"
#include "operations/hooks.hpp"
#include "workers/repository_state.hpp"

namespace git_client {

using JobId = std::uint64_t;

// What one operation did to the repository.
struct ChangeOutcome {
  Status result;
  TouchedPaths touched;
  bool load_after_failure = false;  // a refusal whose reason is that the window is out of date
  std::optional<std::string> notice = {};    // what the status line should say after a success
  std::optional<HookTranscript> hooks = {};  // the hooks a commit ran, made or not
};

// One unit of repository work: an operation on the repository at `path` (none for a pure
// load), then a load of the state it leaves.
struct RepositoryJob {
  std::string path;
  std::function<ChangeOutcome(const std::string& path)> change;
  // A read-only job instead: it runs in turn with the others and no load follows it. It hands
  // its result on itself; the finished job it leaves carries nothing.
  std::function<void(const std::string& path)> read = {};
};

// A job as the window receives it.
struct FinishedJob {
  JobId id = 0;
  std::optional<Status> change;            // the operation's result; absent for a pure load
  bool load_ran = false;                   // false when a job queued behind it loads for both
  SharedState loaded;                      // the state after it; null when no load ran or it failed
  std::optional<Error> load_failure = {};  // why the load that ran gave no state
  std::optional<std::string> notice = {};  // said after a successful change
  std::optional<HookTranscript> hooks = {};  // the hooks a commit ran, made or not
};

// Runs repository jobs in order on one "git-repository" thread. Operations queued behind each
// other share one load after the last of them. Every member is called from the window's thread
// and, except wait_until_idle, never waits for the work.
class RepositoryWorker {
 public:
  using Loader = std::function<Result<SharedState>(
      const std::string& path, const SharedState& previous, const TouchedPaths& touched)>;

  // `finished` runs on the worker's thread after each job's result is ready to take: the window
  // may be asleep by then, having seen the work running on its last frame.
  explicit RepositoryWorker(Loader loader = refresh_state, std::function<void()> finished = {});
  // Operations still queued run, loads are skipped: what the user asked for is not dropped.
  ~RepositoryWorker();
  RepositoryWorker(const RepositoryWorker&) = delete;
  RepositoryWorker& operator=(const RepositoryWorker&) = delete;

  JobId submit(RepositoryJob job);
  // Finished jobs not taken yet, oldest first.
  std::vector<FinishedJob> take_finished();
  // Whether finished jobs wait to be taken.
  bool has_finished() const;
  // When the oldest job not finished yet was queued; absent when every job has finished.
  std::optional<std::chrono::steady_clock::time_point> busy_since() const;
  // Blocks until every queued job has finished (its result may still be untaken).
  void wait_until_idle() const;

 private:
  struct Queued {
    JobId id;
    RepositoryJob job;
    std::chrono::steady_clock::time_point queued_at;
  };
  void run();
  FinishedJob perform(Queued& queued, bool stopping);
  // Whether a job for `path` waits next: it loads for both.
  bool next_job_shares_load(const std::string& path);

  Loader loader_;
  std::function<void()> on_finished_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<Queued> queue_;
  std::optional<std::chrono::steady_clock::time_point> running_since_;
  bool stopping_ = false;
  std::vector<FinishedJob> finished_;
  JobId next_id_ = 1;

  // Worker-thread state: the last load and what operations touched since.
  SharedState last_;
  // The load before last_, which the window may still show: held until the next load so that
  // the window's thread does not pay for taking a large snapshot apart.
  SharedState retired_;
  std::string last_path_;
  bool load_owed_ = false;
  TouchedPaths touched_since_load_ = std::vector<std::string>{};

  std::thread thread_;  // last: starts after everything above exists
};

}  // namespace git_client
