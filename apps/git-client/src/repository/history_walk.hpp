#pragma once

#include <git2.h>

#include <memory>
#include <vector>

#include "common/error.hpp"
#include "repository/commit_graph.hpp"

namespace git_client {

// Where the history walk starts: HEAD's commit, then every branch's target in the order the
// branch iterator gives them, as stored (not peeled).
std::vector<git_oid> history_tips(git_repository* repo);

// The first `limit` commits of the library's walk from `tips`, topological and by commit time.
// It reads every reachable commit before the first result.
std::vector<git_oid> walk_with_library(git_repository* repo, const std::vector<git_oid>& tips,
                                       size_t limit);

// The same commits in the same order, read from the commit-graph by an incremental walk that
// only counts children down to the lowest generation it needs. Commits outside the graph are
// read from the object database. Failure when the graph's records are inconsistent or a commit
// outside it cannot be read.
Result<std::vector<git_oid>> walk_with_commit_graph(git_repository* repo, const CommitGraph& graph,
                                                    const std::vector<git_oid>& tips, size_t limit);

// The walk from HEAD and every branch, continued page by page: from the commit-graph where the
// repository has a sound one and is neither shallow nor grafted, otherwise the library's. The
// walk's state is kept between pages, so a page costs what its own commits cost. `repo` must
// outlive the walker; one thread at a time.
class HistoryWalker {
 public:
  explicit HistoryWalker(git_repository* repo);
  ~HistoryWalker();
  HistoryWalker(const HistoryWalker&) = delete;
  HistoryWalker& operator=(const HistoryWalker&) = delete;

  // Appends the next `count` commits to `out`; fewer when the history ends.
  void next(size_t count, std::vector<git_oid>& out);
  bool ended() const;
  // How many commits the walk has given.
  size_t walked() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The first `limit` commits of HistoryWalker's walk.
std::vector<git_oid> history_order(git_repository* repo, size_t limit);

}  // namespace git_client
