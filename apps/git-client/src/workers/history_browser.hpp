#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "repository/history_pages.hpp"
#include "repository/snapshot.hpp"
#include "workers/history_worker.hpp"

namespace git_client {

// The History list as the window holds it: the snapshot's window, the pages read after it while
// the user scrolls down, and the search through the whole history. The work runs on a
// HistoryWorker; this side lives on the window's thread.
class HistoryBrowser {
 public:
  // How close to the last loaded row the view may come before the next page is asked for.
  static constexpr size_t ROWS_AHEAD = 100;
  // Pages of texts kept on each side of the view; those farther away are dropped.
  static constexpr size_t PAGES_KEPT = 4;

  // `wake` runs on the worker's thread when results wait (the window asks for a frame); none
  // when the owner polls or settles on its own.
  explicit HistoryBrowser(std::function<void()> wake = {});
  ~HistoryBrowser();

  // A new snapshot of the repository at `path` (absent: one in memory, which pages nothing).
  // One with the same window keeps the pages read after it.
  void show(const RepoSnapshot& snapshot, const std::optional<std::string>& path);
  // Takes what the worker finished, asks for the pages rows [first_row, last_row] need and
  // drops far texts. True when the list or the search changed.
  bool poll(size_t first_row, size_t last_row);
  // Waits for the worker to go idle (tests, the command line), then polls.
  void settle(size_t first_row, size_t last_row);

  const std::vector<CommitInfo>& commits() const { return history_.commits(); }
  const GraphLayout& layout() const { return history_.layout(); }
  // More rows were asked for and have not come: the list ends in "Loading…".
  bool loading() const { return asked_rows_ > history_.commits().size() && !ended_; }
  // Every commit of the history is in the list.
  bool ended() const { return ended_; }
  // Work runs or results wait: frames must keep coming.
  bool working() const { return worker_ && worker_->working(); }
  // Asks for rows up to `row` (a match far down, say).
  void want_row(size_t row);

  // Search: starts over with `text` (empty: no search).
  void search(const std::string& text);
  void stop_search();
  const std::string& search_text() const { return search_text_; }
  bool searching() const { return searching_; }
  size_t searched() const { return searched_; }
  // Rows that match, in row order; loaded or not.
  const std::vector<size_t>& matches() const { return matches_; }
  // The match after (or before) `row`, when one is known.
  std::optional<size_t> next_match(size_t row, bool backwards) const;

 private:
  void ask(size_t rows);
  std::function<void()> wake_;
  LoadedHistory history_;
  std::optional<std::string> path_;
  std::unique_ptr<HistoryWorker> worker_;
  uint64_t generation_ = 0;
  size_t asked_rows_ = 0;
  bool ended_ = true;
  bool rereading_ = false;

  std::string search_text_;
  uint64_t search_id_ = 0;
  bool searching_ = false;
  size_t searched_ = 0;
  std::vector<size_t> matches_;
};

}  // namespace git_client
