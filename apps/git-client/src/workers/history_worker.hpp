#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "repository/history_pages.hpp"
#include "repository/history_search.hpp"

namespace git_client {

// What the history worker hands back; `generation` names the list the result belongs to.
struct HistoryPageResult {
  uint64_t generation = 0;
  std::vector<CommitInfo> commits;
  bool ended = false;
  bool history_moved = false;  // the list's window is no longer how the history starts
};
struct HistoryRereadResult {
  uint64_t generation = 0;
  std::vector<CommitInfo> commits;
};
struct HistorySearchProgress {
  uint64_t search = 0;
  std::vector<size_t> rows;  // new matches, in row order
  size_t searched = 0;       // commits looked at so far
  bool ended = false;
};
struct HistoryResults {
  std::vector<HistoryPageResult> pages;
  std::vector<HistoryRereadResult> rereads;
  std::vector<HistorySearchProgress> searches;
  bool empty() const { return pages.empty() && rereads.empty() && searches.empty(); }
};

// Pages, texts read again and searches of one repository's history, on a "git-history" thread of
// their own so that the window never waits for the walk. The walk of the pages and that of the
// search are each kept between steps. Members are called from the window's thread.
class HistoryWorker {
 public:
  // `finished` runs on the worker's thread whenever results are ready to take.
  HistoryWorker(std::string path, std::function<void()> finished);
  ~HistoryWorker();
  HistoryWorker(const HistoryWorker&) = delete;
  HistoryWorker& operator=(const HistoryWorker&) = delete;

  // Pages after the window `window_ids` until the list of `generation` holds `rows` rows; a new
  // generation starts a new walk.
  void want_rows(uint64_t generation, std::vector<std::string> window_ids, size_t rows);
  void reread(uint64_t generation, std::vector<std::string> ids);
  // Starts searching the whole history for `text` (replacing any search running).
  void search(uint64_t search, std::string text);
  void stop_search();
  HistoryResults take();
  // Whether work is queued or running, or results wait to be taken.
  bool working() const;

 private:
  void run();
  bool has_work() const;

  std::string path_;
  std::function<void()> finished_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool running_ = false;
  HistoryResults results_;

  // Asked for by the window
  uint64_t generation_ = 0;
  std::vector<std::string> window_ids_;
  size_t wanted_rows_ = 0;
  std::vector<std::pair<uint64_t, std::vector<std::string>>> rereads_;
  std::optional<std::pair<uint64_t, std::string>> new_search_;
  bool search_stopped_ = false;

  // The worker thread's own
  std::unique_ptr<HistoryPager> pager_;
  uint64_t pager_generation_ = 0;
  bool pager_done_ = false;  // ended, or the history moved
  size_t pager_rows_ = 0;    // rows the pager has walked, as the lock guards it
  std::unique_ptr<HistorySearch> search_;
  uint64_t search_id_ = 0;

  std::thread thread_;  // last: starts after everything above exists
};

}  // namespace git_client
