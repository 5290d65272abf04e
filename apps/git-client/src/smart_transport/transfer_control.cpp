/*
 * Implements the progress and cancellation state shared by the network thread and the display
 * thread. publish stamps the time of the first report and derives a byte rate under the mutex that
 * latest also takes. Scope installs a control in a thread-local slot and restores the previous
 * one, which is where current and current_cancelled look.
 */
#include "smart_transport/transfer_control.hpp"

namespace git_client {
namespace {

TransferControl*& thread_slot() {
  thread_local TransferControl* slot = nullptr;
  return slot;
}

}  // namespace

void TransferControl::publish(TransferProgress progress) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  if (!started_) started_ = now;
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *started_).count();
  // Under a quarter second the rate says nothing yet.
  if (elapsed >= 250) {
    // For example, 5,000,000 bytes after 2,000 ms gives 2,500,000 bytes per second. Earlier
    // reports keep the rate they were passed.
    progress.bytes_per_second = progress.bytes * 1000 / static_cast<uint64_t>(elapsed);
  }
  latest_ = progress;
}

std::optional<TransferProgress> TransferControl::latest() const {
  std::lock_guard lock(mutex_);
  return latest_;
}

// Saving the previous pointer lets nested scopes on one thread unwind in order.
TransferControl::Scope::Scope(TransferControl* control) : previous_(thread_slot()) {
  thread_slot() = control;
}

TransferControl::Scope::~Scope() {
  thread_slot() = previous_;
}

TransferControl* TransferControl::current() {
  return thread_slot();
}

bool TransferControl::current_cancelled() {
  TransferControl* control = thread_slot();
  return control != nullptr && control->cancel_requested();
}

}  // namespace git_client
