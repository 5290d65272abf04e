/*
 * Runs the history pages, rereads and searches of one repository on a single background thread,
 * fed by requests the window leaves under one mutex. Each request method records what is wanted
 * and wakes the thread. Each turn of run takes one unit of work in a fixed order: a queued reread,
 * then a pager for a new generation, then the next page, then opening a new search, then one step
 * of it. The lock is released while that work runs, and the result is appended for take to hand
 * back.
 */
#include "workers/history_worker.hpp"

#include <pthread.h>

#include <algorithm>
#include <utility>

namespace git_client {
namespace {

// Commits a search looks at between two looks at the queue: a few milliseconds each.
constexpr size_t SEARCH_STEP = 2000;

}  // namespace

HistoryWorker::HistoryWorker(std::string path, std::function<void()> finished)
    : path_(std::move(path)), finished_(std::move(finished)), thread_([this] { run(); }) {}

HistoryWorker::~HistoryWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void HistoryWorker::want_rows(uint64_t generation, std::vector<std::string> window_ids,
                              size_t rows) {
  {
    std::lock_guard lock(mutex_);
    // A new generation drops the old window and row count; within one generation the asked rows
    // only grow, so asking for 300 then 200 leaves 300.
    if (generation != generation_) {
      generation_ = generation;
      window_ids_ = std::move(window_ids);
      wanted_rows_ = 0;
    }
    wanted_rows_ = std::max(wanted_rows_, rows);
  }
  changed_.notify_all();
}

void HistoryWorker::reread(uint64_t generation, std::vector<std::string> ids) {
  {
    std::lock_guard lock(mutex_);
    rereads_.emplace_back(generation, std::move(ids));
  }
  changed_.notify_all();
}

void HistoryWorker::search(uint64_t search, std::string text) {
  {
    std::lock_guard lock(mutex_);
    new_search_.emplace(search, std::move(text));
    // A stop followed by a new search leaves only the new search, which replaces search_ when run
    // opens it.
    search_stopped_ = false;
  }
  changed_.notify_all();
}

void HistoryWorker::stop_search() {
  {
    std::lock_guard lock(mutex_);
    new_search_.reset();
    search_stopped_ = true;
  }
  changed_.notify_all();
}

HistoryResults HistoryWorker::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(results_, {});
}

bool HistoryWorker::working() const {
  std::lock_guard lock(mutex_);
  return running_ || has_work() || !results_.empty();
}

// Called with the lock held.
bool HistoryWorker::has_work() const {
  // A generation of 0 means none was asked for yet; pages are wanted when no pager belongs to the
  // asked generation, or when the current one has not ended and has walked fewer rows than asked.
  const bool pages_wanted = generation_ != 0 && (generation_ != pager_generation_ ||
                                                 (!pager_done_ && pager_rows_ < wanted_rows_));
  return !rereads_.empty() || pages_wanted || new_search_.has_value() || search_ != nullptr;
}

void HistoryWorker::run() {
  pthread_setname_np(pthread_self(), "git-history");
  std::unique_lock lock(mutex_);
  for (;;) {
    // has_work is checked under the lock, so a request made between two turns is never missed.
    changed_.wait(lock, [&] { return stopping_ || has_work(); });
    if (stopping_) return;
    running_ = true;
    // Handled before any other work so that no further step of a stopped search runs.
    if (search_stopped_) {
      search_.reset();
      search_stopped_ = false;
    }
    if (!rereads_.empty()) {
      auto [generation, ids] = std::move(rereads_.front());
      rereads_.erase(rereads_.begin());
      lock.unlock();
      HistoryRereadResult result{generation, {}};
      // A reread for another generation, or with no pager, gives no commits and is dropped below.
      if (pager_ && pager_generation_ == generation) result.commits = pager_->reread(ids);
      lock.lock();
      if (!result.commits.empty()) results_.rereads.push_back(std::move(result));
    } else if (generation_ != 0 && generation_ != pager_generation_) {
      const uint64_t generation = generation_;
      // Copied under the lock, because want_rows may replace window_ids_ while the pager opens
      // unlocked.
      const std::vector<std::string> window_ids = window_ids_;
      lock.unlock();
      auto pager = HistoryPager::open(path_, window_ids);
      lock.lock();
      // If want_rows changed generation_ meanwhile, it no longer equals pager_generation_, and the
      // next turn opens another pager.
      pager_generation_ = generation;
      pager_ = pager ? std::move(*pager) : nullptr;
      pager_done_ = pager_ == nullptr || pager_->ended();
      pager_rows_ = pager_ ? pager_->rows() : 0;
      HistoryPageResult result{generation, {}, pager_done_, pager_ == nullptr};
      // A pager that opened with more to walk reports nothing yet; a failed open is reported as
      // ended with history_moved set.
      if (pager_done_) results_.pages.push_back(std::move(result));
    } else if (!pager_done_ && pager_rows_ < wanted_rows_) {
      const uint64_t generation = pager_generation_;
      lock.unlock();
      HistoryPageResult result{generation, pager_->next_page(), false, false};
      result.ended = pager_->ended();
      const size_t rows = pager_->rows();
      lock.lock();
      // Written under the lock because has_work, and so working, reads it from other threads.
      pager_rows_ = rows;
      pager_done_ = result.ended;
      results_.pages.push_back(std::move(result));
    } else if (new_search_) {
      auto [id, text] = std::move(*new_search_);
      new_search_.reset();
      lock.unlock();
      auto search = HistorySearch::open(path_, HistoryQuery(std::move(text)));
      lock.lock();
      search_ = search ? std::move(*search) : nullptr;
      search_id_ = id;
      if (!search_) results_.searches.push_back({id, {}, 0, true});
    } else if (search_) {
      lock.unlock();
      HistorySearchProgress progress{search_id_, {}, 0, false};
      // At most SEARCH_STEP commits per turn, so queued rereads, pages and new searches wait only
      // one step.
      search_->step(SEARCH_STEP, progress.rows);
      progress.searched = search_->searched();
      progress.ended = search_->ended();
      lock.lock();
      // Dropping an ended search stops has_work from counting it.
      if (progress.ended) search_.reset();
      results_.searches.push_back(std::move(progress));
    }
    running_ = false;
    // Called unlocked, since a callback that calls take or working would otherwise block on the
    // non-recursive mutex.
    if (finished_) {
      lock.unlock();
      finished_();
      lock.lock();
    }
  }
}

}  // namespace git_client
