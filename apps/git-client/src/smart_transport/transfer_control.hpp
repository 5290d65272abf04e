#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace git_client {

// How far a fetch or push has come, as libgit2 reports it.
struct TransferProgress {
  enum class Direction { Receiving, Sending };
  Direction direction = Direction::Receiving;
  uint64_t objects_done = 0;  // received, or written for a push
  uint64_t objects_indexed = 0;
  uint64_t objects_total = 0;
  uint64_t bytes = 0;
  uint64_t bytes_per_second = 0;
};

// Shared by the thread running a network operation and the thread showing it: the latest
// progress (lossy, only the newest value is kept) and the request to stop.
class TransferControl {
 public:
  void request_cancel() { cancel_.store(true, std::memory_order_relaxed); }
  bool cancel_requested() const { return cancel_.load(std::memory_order_relaxed); }

  // Records `progress`, filling in the rate from the bytes counted since the first report.
  void publish(TransferProgress progress);
  std::optional<TransferProgress> latest() const;

  // Makes `control` the calling thread's current one until the scope ends, so that the
  // transports, which libgit2 calls on that thread, can notice a cancel while they wait.
  class Scope {
   public:
    explicit Scope(TransferControl* control);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();

   private:
    TransferControl* previous_;
  };
  static TransferControl* current();
  // True when the calling thread's operation was asked to stop.
  static bool current_cancelled();

 private:
  std::atomic<bool> cancel_{false};
  mutable std::mutex mutex_;
  std::optional<TransferProgress> latest_;
  std::optional<std::chrono::steady_clock::time_point> started_;
};

}  // namespace git_client
