#include "workers/repository_worker.hpp"

#include <pthread.h>

#include <exception>
#include <utility>

namespace git_client {
namespace {

void add_touched(TouchedPaths& into, const TouchedPaths& more) {
  if (!into) return;
  if (!more) {
    into.reset();
    return;
  }
  into->insert(into->end(), more->begin(), more->end());
}

// An operation that throws (an allocation failure, say) fails like any other, with nothing
// unwinding into the worker's loop.
ChangeOutcome run_change(const RepositoryJob& job) {
  try {
    return job.change(job.path);
  } catch (const std::exception& e) {
    return {std::unexpected(Error(std::string("the operation stopped: ") + e.what())),
            std::nullopt};
  } catch (...) {
    return {std::unexpected(Error("the operation stopped")), std::nullopt};
  }
}

// A loader that throws fails like a repository that cannot be read: the window keeps what it
// shows and says why.
Result<SharedState> run_loader(const RepositoryWorker::Loader& loader, const std::string& path,
                               const SharedState& previous, const TouchedPaths& touched) {
  try {
    return loader(path, previous, touched);
  } catch (const std::exception& e) {
    return fail(std::string("the repository could not be read: ") + e.what());
  } catch (...) {
    return fail("the repository could not be read");
  }
}

}  // namespace

RepositoryWorker::RepositoryWorker(Loader loader, std::function<void()> finished)
    : loader_(std::move(loader)), on_finished_(std::move(finished)), thread_([this] { run(); }) {}

RepositoryWorker::~RepositoryWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

JobId RepositoryWorker::submit(RepositoryJob job) {
  JobId id = 0;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    queue_.push_back({id, std::move(job), std::chrono::steady_clock::now()});
  }
  changed_.notify_all();
  return id;
}

std::vector<FinishedJob> RepositoryWorker::take_finished() {
  std::lock_guard lock(mutex_);
  return std::exchange(finished_, {});
}

bool RepositoryWorker::has_finished() const {
  std::lock_guard lock(mutex_);
  return !finished_.empty();
}

std::optional<std::chrono::steady_clock::time_point> RepositoryWorker::busy_since() const {
  std::lock_guard lock(mutex_);
  if (running_since_) return running_since_;
  if (!queue_.empty()) return queue_.front().queued_at;
  return std::nullopt;
}

void RepositoryWorker::wait_until_idle() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.empty() && !running_since_; });
}

void RepositoryWorker::run() {
  pthread_setname_np(pthread_self(), "git-repository");
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Queued current = std::move(queue_.front());
    queue_.pop_front();
    running_since_ = current.queued_at;
    const bool stopping = stopping_;
    lock.unlock();
    FinishedJob done = perform(current, stopping);
    lock.lock();
    finished_.push_back(std::move(done));
    running_since_.reset();
    changed_.notify_all();
    if (on_finished_) {
      lock.unlock();
      on_finished_();
      lock.lock();
    }
  }
}

// Asked once the change has run, not when it started: a job submitted while it ran (the window
// queues a click's operations one after another) shares the load after it.
bool RepositoryWorker::next_job_shares_load(const std::string& path) {
  std::lock_guard lock(mutex_);
  return !queue_.empty() && queue_.front().job.path == path;
}

FinishedJob RepositoryWorker::perform(Queued& queued, bool stopping) {
  const RepositoryJob& job = queued.job;
  FinishedJob done;
  done.id = queued.id;
  if (job.read) {
    try {
      job.read(job.path);
    } catch (...) {
      // Nothing is handed on: the window goes on without what it asked for.
    }
    return done;
  }
  if (job.path != last_path_) {
    retired_ = std::exchange(last_, nullptr);
    last_path_ = job.path;
    load_owed_ = false;
    touched_since_load_ = std::vector<std::string>{};
  }
  if (job.change) {
    ChangeOutcome outcome = run_change(job);
    if (outcome.result || outcome.load_after_failure) {
      load_owed_ = true;
      add_touched(touched_since_load_, outcome.touched);
    }
    done.change = std::move(outcome.result);
    done.notice = std::move(outcome.notice);
    done.hooks = std::move(outcome.hooks);
  } else {
    load_owed_ = true;
    touched_since_load_.reset();
  }
  // At exit the queued operations still run, but nobody is left to show a load.
  if (!load_owed_ || stopping || next_job_shares_load(job.path)) return done;
  done.load_ran = true;
  if (auto loaded = run_loader(loader_, job.path, last_, touched_since_load_)) {
    done.loaded = std::move(*loaded);
  } else {
    done.load_failure = std::move(loaded.error());
  }
  // After a failed load the previous state no longer says what changed since.
  retired_ = std::exchange(last_, done.loaded);
  load_owed_ = false;
  touched_since_load_ = std::vector<std::string>{};
  return done;
}

}  // namespace git_client
