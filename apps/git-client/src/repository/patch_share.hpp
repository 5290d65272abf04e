#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace git_client {

// The working-tree patch texts of a load, shared out between the thread that made the diff and
// the caller's thread once that one has read everything else: the diff's thread takes deltas
// from the front a few at a time, the caller's thread takes half of what is left from the back
// in one go (it reads them through a diff limited to their paths).
class PatchShare {
 public:
  // By the diff's thread: the deltas with patch text, and their raw paths in the same order.
  void offer(std::vector<size_t> deltas, std::vector<std::string> paths);
  // By the diff's thread once it will offer nothing more; harmless after an offer.
  void close();
  // By the diff's thread: up to `count` further deltas from the front; empty when none are left.
  std::span<const size_t> take_front(size_t count);
  // By the caller's thread: waits until the offer is made or closed, then takes the back half
  // of what is left, as paths.
  std::vector<std::string> take_back_half();

 private:
  std::mutex mutex_;
  std::condition_variable decided_cv_;
  bool decided_ = false;
  std::vector<size_t> deltas_;
  std::vector<std::string> paths_;
  size_t front_ = 0;
  size_t back_ = 0;
};

}  // namespace git_client
