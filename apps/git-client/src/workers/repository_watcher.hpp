#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "common/owned_fd.hpp"

namespace git_client {

// How a burst of changes becomes one report: it is reported once nothing more changed for
// `quiet`, or `longest` after its first change when changes keep coming (a long build).
struct WatchOptions {
  std::chrono::milliseconds quiet{300};
  std::chrono::milliseconds longest{1000};
  // One report as soon as the watches are in place: a load started before then may have missed
  // what changed while they were being set.
  bool report_when_watching = false;
};

// Notices changes made to a repository by other programs: files in its work tree and HEAD,
// the index and the references in its git folder. Ignored, untracked paths and the object
// store are not watched or not reported, so a build writing into them costs nothing. Runs its
// own "git-watcher" thread, which calls `changed` once per burst of changes.
class RepositoryWatcher {
 public:
  RepositoryWatcher(std::string work_tree, std::function<void()> changed,
                    WatchOptions options = {});
  ~RepositoryWatcher();
  RepositoryWatcher(const RepositoryWatcher&) = delete;
  RepositoryWatcher& operator=(const RepositoryWatcher&) = delete;

  // Blocks until the watches are in place (or watching failed): changes made after this are
  // reported.
  void wait_until_watching() const;

 private:
  void run();

  std::string work_tree_;
  std::function<void()> changed_;
  WatchOptions options_;
  OwnedFd stop_;  // an eventfd the destructor writes
  mutable std::mutex mutex_;
  mutable std::condition_variable ready_changed_;
  bool ready_ = false;
  std::thread thread_;  // last: starts after everything above exists
};

}  // namespace git_client
