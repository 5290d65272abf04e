/*
 * Drives the history list of one repository. show() loads a snapshot's first window into history_
 * and, when there is a repository path, keeps a HistoryWorker that fetches further pages, rereads
 * dropped commit texts and runs searches in the background, handing results back through take().
 * Each reset increments generation_ and each search increments search_id_, so results from an
 * earlier load or search are ignored. The caller polls with the visible rows to collect results,
 * ask for rows ahead and restore dropped texts; settle() keeps polling until the worker is idle.
 */
#include "workers/history_browser.hpp"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace git_client {

HistoryBrowser::HistoryBrowser(std::function<void()> wake) : wake_(std::move(wake)) {}
HistoryBrowser::~HistoryBrowser() = default;

void HistoryBrowser::show(const RepoSnapshot& snapshot, const std::optional<std::string>& path) {
  // When the path and window are unchanged, the loaded rows are kept and only refreshed and
  // relabeled; generation_ 0 means nothing is loaded yet, so the first show always resets.
  if (path == path_ && history_.same_window(snapshot.commits) && generation_ != 0) {
    history_.refresh_window(snapshot.commits);
    history_.relabel(snapshot.ref_labels);
    return;
  }
  if (path != path_) {
    worker_.reset();
    if (path) {
      // The callback captures a copy of wake_, and a null wake_ is skipped.
      worker_ = std::make_unique<HistoryWorker>(*path, [wake = wake_] {
        if (wake) wake();
      });
    }
    path_ = path;
  }
  ++generation_;
  history_.reset(snapshot.commits);
  history_.relabel(snapshot.ref_labels);
  asked_rows_ = history_.commits().size();
  // A window shorter than a page is the whole history.
  ended_ = worker_ == nullptr || history_.commits().size() < HISTORY_WINDOW;
  rereading_ = false;
  // Reruns the active search against the new rows, passing a copy so the argument is not the
  // member that search() assigns.
  if (!search_text_.empty()) search(std::string(search_text_));
}

void HistoryBrowser::ask(size_t rows) {
  // asked_rows_ only grows, so asking again for the same count, or a smaller one, sends nothing to
  // the worker.
  if (ended_ || !worker_ || rows <= asked_rows_) return;
  asked_rows_ = rows;
  worker_->want_rows(generation_, history_.window_ids(), rows);
}

void HistoryBrowser::want_row(size_t row) {
  // Whole pages, so that every page the walk gives is as the list shows it.
  const size_t window = history_.window_size();
  // Rows inside the window need no pages; otherwise whole pages are added until the row is
  // covered. With a window of 200 rows and pages of 100, row 450 needs (450 − 200) / 100 + 1 = 3
  // pages, so 500 rows are asked for.
  const size_t pages = row < window ? 0 : (row - window) / HISTORY_PAGE + 1;
  ask(window + pages * HISTORY_PAGE);
}

bool HistoryBrowser::poll(size_t first_row, size_t last_row) {
  bool changed = false;
  if (worker_) {
    HistoryResults results = worker_->take();
    for (HistoryPageResult& page : results.pages) {
      // Pages tagged with an older generation come from a worker request made before the last
      // reset.
      if (page.generation != generation_) continue;
      if (!page.commits.empty()) history_.append(std::move(page.commits));
      // A history that moved under the walk also stops further paging.
      if (page.ended || page.history_moved) ended_ = true;
      changed = true;
    }
    for (HistoryRereadResult& reread : results.rereads) {
      if (reread.generation != generation_) continue;
      history_.restore(std::move(reread.commits));
      rereading_ = false;
      changed = true;
    }
    for (HistorySearchProgress& progress : results.searches) {
      // Progress from a replaced or stopped search is dropped.
      if (progress.search != search_id_ || !searching_) continue;
      matches_.insert(matches_.end(), progress.rows.begin(), progress.rows.end());
      searched_ = progress.searched;
      if (progress.ended) searching_ = false;
      changed = true;
    }
  }
  // Asks for more rows once the visible end comes within ROWS_AHEAD of the loaded rows.
  if (last_row + ROWS_AHEAD >= history_.commits().size()) want_row(last_row + ROWS_AHEAD);
  history_.drop_far_texts(first_row, last_row, PAGES_KEPT);
  // At most one reread is in flight; rereading_ clears when its result arrives or when show()
  // resets.
  if (!rereading_ && worker_) {
    auto ids = history_.dropped_ids_near(first_row, last_row);
    if (!ids.empty()) {
      worker_->reread(generation_, std::move(ids));
      rereading_ = true;
    }
  }
  return changed;
}

void HistoryBrowser::settle(size_t first_row, size_t last_row) {
  poll(first_row, last_row);
  // Sleeps 1 ms between polls until the worker reports no work left.
  while (worker_ && worker_->working()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    poll(first_row, last_row);
  }
}

void HistoryBrowser::search(const std::string& text) {
  search_text_ = text;
  matches_.clear();
  searched_ = 0;
  ++search_id_;
  // An empty text clears the matches and stops any running search.
  searching_ = !text.empty() && worker_ != nullptr;
  if (text.empty()) {
    if (worker_) worker_->stop_search();
    return;
  }
  if (worker_) {
    worker_->search(search_id_, text);
    return;
  }
  // A history in memory is all loaded: search it here.
  const HistoryQuery query(text);
  for (size_t row = 0; row < history_.commits().size(); ++row) {
    if (query.matches(history_.commits()[row])) matches_.push_back(row);
  }
  searched_ = history_.commits().size();
}

void HistoryBrowser::stop_search() {
  if (worker_) worker_->stop_search();
  searching_ = false;
}

std::optional<size_t> HistoryBrowser::next_match(size_t row, bool backwards) const {
  if (backwards) {
    // Relies on matches_ being in ascending row order. With matches {3, 7, 9} and row 7, going
    // backwards gives 3 and going forwards gives 9; the current row itself is never returned.
    auto it = std::lower_bound(matches_.begin(), matches_.end(), row);
    if (it == matches_.begin()) return std::nullopt;
    return *std::prev(it);
  }
  auto it = std::upper_bound(matches_.begin(), matches_.end(), row);
  if (it == matches_.end()) return std::nullopt;
  return *it;
}

}  // namespace git_client
