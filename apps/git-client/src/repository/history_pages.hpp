#pragma once

#include <git2.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "common/git_handles.hpp"
#include "repository/graph_layout.hpp"
#include "repository/history.hpp"
#include "repository/history_walk.hpp"
#include "repository/snapshot.hpp"

namespace git_client {

// How many commits one more page of history brings.
inline constexpr size_t HISTORY_PAGE = HISTORY_WINDOW;

// The history after a loaded window, read page by page: the same walk as the window's, kept alive
// between pages. Used on one thread at a time.
class HistoryPager {
 public:
  // Opens the repository at `path` and walks past the window, which must still be its first
  // commits; failure when the history moved since the window was read.
  static Result<std::unique_ptr<HistoryPager>> open(const std::string& path,
                                                    const std::vector<std::string>& window_ids);

  // The next commits of the walk with their texts and labels; fewer than `count` at the end.
  std::vector<CommitInfo> next_page(size_t count = HISTORY_PAGE);
  bool ended() const { return walker_->ended(); }
  // Rows walked so far, the window's included.
  size_t rows() const { return walker_->walked(); }
  // Commits read again by id (their texts were dropped to save memory); an unreadable one keeps
  // only its id.
  std::vector<CommitInfo> reread(const std::vector<std::string>& ids);

 private:
  HistoryPager() = default;
  RepositoryPtr repo_;
  RefLabelTable labels_;
  ShallowBoundary boundary_;
  std::unique_ptr<HistoryWalker> walker_;
};

// The rows of the history list the window holds: the snapshot's window, then the pages read
// since, with the lane layout continued across them. Texts of rows far from the view may be
// dropped and restored later. Once given a label table, the rows after the window take their
// labels from it, whenever they were read.
class LoadedHistory {
 public:
  // Starts over from `window` (a snapshot's history window).
  void reset(std::vector<CommitInfo> window);
  // Replaces the window's rows (same ids, newer labels and times), keeping the pages after it.
  void refresh_window(const std::vector<CommitInfo>& window);
  // The references as they stand now: the rows after the window are labelled anew.
  void relabel(const RefLabelTable& labels);
  // Whether `window` has the same commits in the same order as the rows this list started from.
  bool same_window(const std::vector<CommitInfo>& window) const;
  void append(std::vector<CommitInfo> page);

  const std::vector<CommitInfo>& commits() const { return commits_; }
  const GraphLayout& layout() const { return lanes_.layout(); }
  size_t window_size() const { return window_size_; }
  std::vector<std::string> window_ids() const;

  // Drops the texts of whole pages outside [first_row, last_row] widened by `keep_pages` pages;
  // returns how many rows lost their texts.
  size_t drop_far_texts(size_t first_row, size_t last_row, size_t keep_pages);
  // Whether the row's texts were dropped.
  bool dropped(size_t row) const;
  // The ids of dropped rows in [first_row, last_row], widened to whole pages.
  std::vector<std::string> dropped_ids_near(size_t first_row, size_t last_row) const;
  // Puts texts read again back (matched by id; rows already restored are left alone).
  void restore(std::vector<CommitInfo> reread);

 private:
  size_t page_of(size_t row) const;
  void label(CommitInfo& commit) const;
  void label_rows(size_t first_row);
  std::vector<CommitInfo> commits_;
  std::optional<RefLabelTable> labels_;
  std::vector<bool> dropped_pages_;  // per page after the window
  LaneLayout lanes_;
  size_t window_size_ = 0;
};

}  // namespace git_client
