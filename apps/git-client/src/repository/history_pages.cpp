/*
 * Pages the history list beyond the snapshot's window and holds the rows loaded so far.
 * HistoryPager keeps its own repository, label table and walker. On open it checks that the walk
 * still begins with the window's ids, then hands out further pages and rereads commits by id.
 * LoadedHistory stores the window followed by those pages and feeds every row to the lane layout
 * in row order. It labels rows after the window from the current table, and it can strip far
 * pages' texts and later restore those that reread returns for dropped_ids_near.
 */
#include "repository/history_pages.hpp"

#include <algorithm>
#include <unordered_map>

#include "common/repository_open.hpp"

namespace git_client {

Result<std::unique_ptr<HistoryPager>> HistoryPager::open(
    const std::string& path, const std::vector<std::string>& window_ids) {
  ensure_libgit2();
  auto repo = open_repository(path);
  if (!repo) return fail(std::move(repo.error()));
  std::unique_ptr<HistoryPager> pager(new HistoryPager());
  pager->repo_ = std::move(*repo);
  pager->labels_ = collect_ref_labels(pager->repo_.get());
  pager->boundary_ = ShallowBoundary::read(pager->repo_.get());
  pager->walker_ = std::make_unique<HistoryWalker>(pager->repo_.get());
  std::vector<git_oid> walked;
  // Walking exactly the window's length leaves the walker at the first row after it, so next_page
  // continues from there; a shorter walk or any differing id means new pages would not line up
  // with the rows shown.
  pager->walker_->next(window_ids.size(), walked);
  if (walked.size() != window_ids.size()) return fail("the history has changed");
  for (size_t i = 0; i < walked.size(); ++i) {
    if (oid_hex(walked[i]) != window_ids[i]) return fail("the history has changed");
  }
  return pager;
}

std::vector<CommitInfo> HistoryPager::next_page(size_t count) {
  std::vector<git_oid> ids;
  walker_->next(count, ids);
  std::vector<CommitInfo> page;
  page.reserve(ids.size());
  for (const git_oid& id : ids) {
    if (auto info = read_commit_info(repo_.get(), id, labels_, &boundary_)) {
      page.push_back(std::move(*info));
    } else {
      // The row stays, so rows keep their walk positions.
      CommitInfo unreadable;
      unreadable.id = oid_hex(id);
      page.push_back(std::move(unreadable));
    }
  }
  return page;
}

std::vector<CommitInfo> HistoryPager::reread(const std::vector<std::string>& ids) {
  std::vector<CommitInfo> out;
  out.reserve(ids.size());
  for (const std::string& hex : ids) {
    git_oid id;
    std::optional<CommitInfo> info;
    // Text that is no valid id, like an unreadable commit, still yields a row holding just that
    // text, so the result has one entry per requested id, in order.
    if (git_oid_fromstr(&id, hex.c_str()) == 0)
      info = read_commit_info(repo_.get(), id, labels_, &boundary_);
    if (!info) {
      info.emplace();
      info->id = hex;
    }
    out.push_back(std::move(*info));
  }
  return out;
}

void LoadedHistory::reset(std::vector<CommitInfo> window) {
  commits_.clear();
  labels_.reset();
  dropped_pages_.clear();
  lanes_ = LaneLayout();
  window_size_ = window.size();
  // With the label table just reset, append keeps the window rows' own labels, and since
  // commits_.size() equals window_size_ it adds no page flags.
  append(std::move(window));
  dropped_pages_.clear();
}

bool LoadedHistory::same_window(const std::vector<CommitInfo>& window) const {
  if (window.size() != window_size_) return false;
  for (size_t i = 0; i < window.size(); ++i) {
    if (window[i].id != commits_[i].id) return false;
  }
  return true;
}

void LoadedHistory::refresh_window(const std::vector<CommitInfo>& window) {
  for (size_t i = 0; i < window.size() && i < commits_.size(); ++i) {
    const size_t lane = commits_[i].lane;
    // The lane assigned when the row was laid out is kept, since the layout is not recomputed.
    commits_[i] = window[i];
    commits_[i].lane = lane;
  }
}

void LoadedHistory::relabel(const RefLabelTable& labels) {
  if (labels_ == labels) return;
  labels_ = labels;
  label_rows(window_size_);
}

// Labels are few and cheap to look up: rows take them from the table rather than keeping those
// read with their page, which go stale when a reference moves.
void LoadedHistory::label(CommitInfo& commit) const {
  if (!labels_) return;
  auto it = labels_->find(commit.id);
  if (it == labels_->end()) {
    commit.refs.clear();
  } else {
    commit.refs = it->second;
  }
}

void LoadedHistory::label_rows(size_t first_row) {
  if (!labels_) return;
  // Window rows keep the labels their snapshot read; refresh_window is what replaces them.
  for (size_t row = std::max(first_row, window_size_); row < commits_.size(); ++row) {
    label(commits_[row]);
  }
}

std::vector<std::string> LoadedHistory::window_ids() const {
  std::vector<std::string> ids;
  ids.reserve(window_size_);
  for (size_t i = 0; i < window_size_; ++i) ids.push_back(commits_[i].id);
  return ids;
}

void LoadedHistory::append(std::vector<CommitInfo> page) {
  const size_t first_new = commits_.size();
  commits_.reserve(commits_.size() + page.size());
  for (CommitInfo& commit : page) {
    lanes_.add(commit);
    commits_.push_back(std::move(commit));
  }
  if (commits_.size() > window_size_) {
    // One flag per page after the window, rounding up so a partial last page counts: with pages of
    // 100 and 250 rows after the window, (250 + 99) / 100 = 3. Earlier flags are kept and new ones
    // start as not dropped.
    dropped_pages_.resize((commits_.size() - window_size_ + HISTORY_PAGE - 1) / HISTORY_PAGE);
  }
  label_rows(first_new);
}

size_t LoadedHistory::page_of(size_t row) const {
  return (row - window_size_) / HISTORY_PAGE;
}

size_t LoadedHistory::drop_far_texts(size_t first_row, size_t last_row, size_t keep_pages) {
  size_t dropped_rows = 0;
  const size_t keep = keep_pages * HISTORY_PAGE;
  // The view widened by keep pages on each side, clamped at row 0: with pages of 100, keep_pages 1
  // and rows 1000..1050 in view, any page touching 900..1150 is skipped.
  const size_t keep_from = first_row > keep ? first_row - keep : 0;
  const size_t keep_to = last_row + keep;
  for (size_t page = 0; page < dropped_pages_.size(); ++page) {
    const size_t begin = window_size_ + page * HISTORY_PAGE;
    const size_t end = std::min(commits_.size(), begin + HISTORY_PAGE);
    if (dropped_pages_[page] || (end > keep_from && begin <= keep_to)) continue;
    for (size_t row = begin; row < end; ++row) {
      CommitInfo& commit = commits_[row];
      // Only id, parents, time and lane survive: enough for the layout and for restore to match
      // rows by id.
      CommitInfo kept;
      kept.id = std::move(commit.id);
      kept.parents = std::move(commit.parents);
      kept.time = commit.time;
      kept.lane = commit.lane;
      commit = std::move(kept);
    }
    dropped_pages_[page] = true;
    dropped_rows += end - begin;
  }
  return dropped_rows;
}

bool LoadedHistory::dropped(size_t row) const {
  return row >= window_size_ && row < commits_.size() && dropped_pages_[page_of(row)];
}

std::vector<std::string> LoadedHistory::dropped_ids_near(size_t first_row, size_t last_row) const {
  std::vector<std::string> ids;
  if (commits_.size() <= window_size_) return ids;
  const size_t first = std::max(first_row, window_size_);
  const size_t last = std::min(last_row, commits_.size() - 1);
  if (first > last) return ids;
  // Whole pages are reported so that reread returns them complete and restore can clear their
  // flags.
  for (size_t page = page_of(first); page <= page_of(last); ++page) {
    if (!dropped_pages_[page]) continue;
    const size_t begin = window_size_ + page * HISTORY_PAGE;
    const size_t end = std::min(commits_.size(), begin + HISTORY_PAGE);
    for (size_t row = begin; row < end; ++row) ids.push_back(commits_[row].id);
  }
  return ids;
}

void LoadedHistory::restore(std::vector<CommitInfo> reread) {
  if (reread.empty() || commits_.size() <= window_size_) return;
  // Reread pages are whole pages in row order: find where the first one sits.
  std::unordered_map<std::string_view, size_t> row_of;
  for (size_t page = 0; page < dropped_pages_.size(); ++page) {
    if (!dropped_pages_[page]) continue;
    // Each dropped page is keyed by its first row's id, the only place where copying can start.
    row_of.emplace(commits_[window_size_ + page * HISTORY_PAGE].id,
                   window_size_ + page * HISTORY_PAGE);
  }
  for (size_t at = 0; at < reread.size();) {
    auto found = row_of.find(reread[at].id);
    if (found == row_of.end()) {
      ++at;
      continue;
    }
    const size_t begin = found->second;
    const size_t page = page_of(begin);
    const size_t end = std::min(commits_.size(), begin + HISTORY_PAGE);
    size_t row = begin;
    // Copying goes on while reread ids match the page's rows in order; a mismatch or the page's
    // end stops it, and the outer loop resumes at the next reread entry.
    for (; row < end && at < reread.size() && reread[at].id == commits_[row].id; ++row, ++at) {
      const size_t lane = commits_[row].lane;
      commits_[row] = std::move(reread[at]);
      commits_[row].lane = lane;
      // Reread rows carry the labels the pager read when it opened; the current table overrides
      // them.
      label(commits_[row]);
    }
    // With its entry gone, a second copy of the same page in the input is skipped.
    row_of.erase(found);
    // A page only partly given back stays dropped: it is asked for again as a whole.
    dropped_pages_[page] = row != end;
  }
}

}  // namespace git_client
