#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "common/error.hpp"
#include "repository/commit_changes.hpp"

namespace git_client {

// A commit's changes once read, or why they could not be.
using CommitChangesEntry = std::shared_ptr<const Result<CommitChanges>>;

// The changes of the commits looked at last, by commit id: read once on the repository worker,
// kept for the most recent `capacity` commits. A commit id names the same content for ever, so
// an entry stays right across loads of the same repository. Safe to use from any thread.
class CommitChangesCache {
 public:
  explicit CommitChangesCache(std::size_t capacity = 32) : capacity_(capacity) {}

  // The entry for `commit_id`; null until its read has finished.
  CommitChangesEntry find(const std::string& commit_id) const;
  // True when `commit_id` is neither kept nor being read: the caller starts its read now.
  bool begin(const std::string& commit_id);
  // Keeps the result of a read begun with begin(), dropping the oldest entry past the capacity.
  void deliver(const std::string& commit_id, Result<CommitChanges> changes);

 private:
  mutable std::mutex mutex_;
  std::size_t capacity_;
  std::deque<std::pair<std::string, CommitChangesEntry>> kept_;  // oldest first
  std::set<std::string> reading_;
};

}  // namespace git_client
