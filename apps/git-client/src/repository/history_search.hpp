#pragma once

#include <git2.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/git_handles.hpp"
#include "repository/history_walk.hpp"
#include "repository/snapshot.hpp"

namespace git_client {

// What the History search looks for: a text found, ignoring case, in a commit's message
// (summary and body) or its author's name or email, or the start of its id.
class HistoryQuery {
 public:
  explicit HistoryQuery(std::string text);
  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty(); }
  bool matches(const CommitInfo& commit) const;
  bool matches(std::string_view message, std::string_view author_name,
               std::string_view author_email, std::string_view id_hex) const;

 private:
  std::string text_;
};

// The search through the whole history, in the list's own order, a step at a time so that it can
// be stopped between steps. Reads only messages and authors, never the list's rows.
class HistorySearch {
 public:
  static Result<std::unique_ptr<HistorySearch>> open(const std::string& path, HistoryQuery query);

  // Looks at up to `count` more commits and appends the rows (positions in the walk) of those
  // that match.
  void step(size_t count, std::vector<size_t>& matching_rows);
  bool ended() const { return walker_->ended(); }
  size_t searched() const { return walker_->walked(); }

 private:
  HistorySearch(HistoryQuery query) : query_(std::move(query)) {}
  HistoryQuery query_;
  RepositoryPtr repo_;
  std::unique_ptr<HistoryWalker> walker_;
  std::vector<git_oid> ids_;
};

}  // namespace git_client
