/*
 * Resolves a path to its repository's working directory, either now on the calling thread or by
 * taking the answer of the one resolution started earlier for that same path.
 */
#include "workers/repository_root.hpp"

#include <future>
#include <mutex>

#include "common/repository_open.hpp"

namespace git_client {
namespace {

std::string resolve_now(const std::string& path) {
  auto repo = open_repository(path);
  if (!repo) return path;
  const char* workdir = git_repository_workdir(repo->get());
  if (!workdir) return path;
  std::string root(workdir);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// The one resolution begun ahead, until it is taken.
struct EarlyResolution {
  std::mutex mutex;
  std::string path;
  std::future<std::string> root;
};

EarlyResolution& early_resolution() {
  static EarlyResolution early;
  return early;
}

}  // namespace

std::string resolve_repository_root(const std::string& path) {
  EarlyResolution& early = early_resolution();
  std::unique_lock lock(early.mutex);
  // Moving the future out leaves the slot invalid, so a later call for that path resolves anew;
  // get waits unlocked.
  if (early.root.valid() && early.path == path) {
    std::future<std::string> root = std::move(early.root);
    lock.unlock();
    return root.get();
  }
  lock.unlock();
  return resolve_now(path);
}

void begin_resolving_repository_root(const std::string& path) {
  EarlyResolution& early = early_resolution();
  std::lock_guard lock(early.mutex);
  early.path = path;
  early.root = std::async(std::launch::async, resolve_now, path);
}

}  // namespace git_client
