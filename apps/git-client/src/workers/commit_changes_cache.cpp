/*
 * Keeps the finished reads of commit changes in a deque, oldest first, together with a set of ids
 * whose reads are in progress, all guarded by one mutex. A caller that wins begin() must call
 * deliver(), which records the result and releases the claim; find() scans the kept entries one by
 * one.
 */
#include "workers/commit_changes_cache.hpp"

#include <algorithm>

namespace git_client {

CommitChangesEntry CommitChangesCache::find(const std::string& commit_id) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, entry] : kept_) {
    if (id == commit_id) return entry;
  }
  return nullptr;
}

bool CommitChangesCache::begin(const std::string& commit_id) {
  std::lock_guard lock(mutex_);
  if (reading_.contains(commit_id)) return false;
  const bool kept = std::any_of(kept_.begin(), kept_.end(),
                                [&](const auto& entry) { return entry.first == commit_id; });
  if (kept) return false;
  reading_.insert(commit_id);
  return true;
}

void CommitChangesCache::deliver(const std::string& commit_id, Result<CommitChanges> changes) {
  // The entry is allocated before the lock is taken, so the allocation happens outside the
  // critical section.
  auto entry = std::make_shared<const Result<CommitChanges>>(std::move(changes));
  std::lock_guard lock(mutex_);
  reading_.erase(commit_id);
  // Adding at the back and trimming from the front makes a capacity of 32 keep the 32 most recent
  // deliveries.
  kept_.emplace_back(commit_id, std::move(entry));
  while (kept_.size() > capacity_) kept_.pop_front();
}

}  // namespace git_client
