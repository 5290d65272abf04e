/*
 * Matches commits against a case-insensitive text and searches the whole history for it.
 * HistorySearch opens its own repository and HistoryWalker, the same walker the list's pages come
 * from, so each step reports walk positions that line up with the list's rows.
 */
#include "repository/history_search.hpp"

#include "common/repository_open.hpp"
#include "common/text_search.hpp"

namespace git_client {

HistoryQuery::HistoryQuery(std::string text) : text_(std::move(text)) {}

bool HistoryQuery::matches(std::string_view message, std::string_view author_name,
                           std::string_view author_email, std::string_view id_hex) const {
  // An empty query matches nothing rather than every commit.
  if (text_.empty()) return false;
  return contains_ignoring_case(message, text_) || contains_ignoring_case(author_name, text_) ||
         contains_ignoring_case(author_email, text_) || starts_with_ignoring_case(id_hex, text_);
}

bool HistoryQuery::matches(const CommitInfo& commit) const {
  if (text_.empty()) return false;
  return contains_ignoring_case(commit.summary, text_) ||
         contains_ignoring_case(commit.body, text_) ||
         contains_ignoring_case(commit.author_name, text_) ||
         contains_ignoring_case(commit.author_email, text_) ||
         starts_with_ignoring_case(commit.id, text_);
}

Result<std::unique_ptr<HistorySearch>> HistorySearch::open(const std::string& path,
                                                           HistoryQuery query) {
  ensure_libgit2();
  auto repo = open_repository(path);
  if (!repo) return fail(std::move(repo.error()));
  std::unique_ptr<HistorySearch> search(new HistorySearch(std::move(query)));
  search->repo_ = std::move(*repo);
  search->walker_ = std::make_unique<HistoryWalker>(search->repo_.get());
  return search;
}

void HistorySearch::step(size_t count, std::vector<size_t>& matching_rows) {
  // Row numbers continue from the commits already walked: in a step begun after 200, the third
  // commit is row 202.
  const size_t first_row = walker_->walked();
  ids_.clear();
  walker_->next(count, ids_);
  // Room for the full hex id and its terminating nul.
  char hex[GIT_OID_HEXSZ + 1];
  for (size_t i = 0; i < ids_.size(); ++i) {
    git_commit* raw = nullptr;
    // An unreadable commit is skipped but still takes its row number.
    if (git_commit_lookup(&raw, repo_.get(), &ids_[i]) != 0) continue;
    CommitPtr commit(raw);
    const git_signature* author = git_commit_author(commit.get());
    const char* message = git_commit_message(commit.get());
    git_oid_tostr(hex, sizeof hex, &ids_[i]);
    if (query_.matches(message ? message : "", author && author->name ? author->name : "",
                       author && author->email ? author->email : "", hex)) {
      matching_rows.push_back(first_row + i);
    }
  }
}

}  // namespace git_client
