/*
 * Implements a one-shot channel between a worker and the main thread, both ends sharing one
 * mutex-guarded state. The sender stores at most one result and then marks itself closed; the
 * receiver polls or waits with a bound. Either end going away marks its side closed, so a result
 * can be told apart from a worker that quit.
 */
#include "transport/result_channel.hpp"

#include <condition_variable>
#include <mutex>

namespace git_client {

namespace detail {
struct ResultChannelState {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::optional<RemoteJobResult> message;
  // Each flag is cleared only by its own end's close or detach and is never set again.
  bool sender_open = true;
  bool receiver_open = true;
};
}  // namespace detail

ResultSender::ResultSender(std::shared_ptr<detail::ResultChannelState> state)
    : state_(std::move(state)) {}

ResultSender& ResultSender::operator=(ResultSender&& other) noexcept {
  if (this != &other) {
    // Closes the old channel first, so its receiver sees Closed rather than Empty forever.
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

ResultSender::~ResultSender() {
  close();
}

void ResultSender::close() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->sender_open = false;
  }
  // Notifying wakes wait_for, whose predicate now sees the sender gone and returns true.
  state_->changed.notify_all();
  state_.reset();
}

bool ResultSender::send(RemoteJobResult result) && {
  if (!state_) return false;
  bool delivered = false;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->receiver_open) {
      // Nothing is stored for a detached receiver, so the result dies with this call.
      state_->message = std::move(result);
      delivered = true;
    }
  }
  close();
  return delivered;
}

ResultReceiver::ResultReceiver(std::shared_ptr<detail::ResultChannelState> state)
    : state_(std::move(state)) {}

ResultReceiver& ResultReceiver::operator=(ResultReceiver&& other) noexcept {
  if (this != &other) {
    detach();
    state_ = std::move(other.state_);
  }
  return *this;
}

ResultReceiver::~ResultReceiver() {
  detach();
}

void ResultReceiver::detach() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->receiver_open = false;
    // Drops any result that was delivered but never taken.
    state_->message.reset();
  }
  state_.reset();
}

ResultReceiver::Receipt ResultReceiver::try_receive() {
  if (!state_) return {State::Closed, std::nullopt};
  std::lock_guard lock(state_->mutex);
  if (state_->message) {
    // Taking the result empties the slot; because send also closed the sender, a second call
    // returns Closed.
    Receipt receipt{State::Received, std::move(state_->message)};
    state_->message.reset();
    return receipt;
  }
  return {state_->sender_open ? State::Empty : State::Closed, std::nullopt};
}

bool ResultReceiver::wait_for(std::chrono::milliseconds bound) const {
  // A detached receiver counts as done, so the caller never blocks on it.
  if (!state_) return true;
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, bound,
                                  [&] { return state_->message || !state_->sender_open; });
}

std::pair<ResultSender, ResultReceiver> make_result_channel() {
  auto state = std::make_shared<detail::ResultChannelState>();
  return {ResultSender(state), ResultReceiver(state)};
}

}  // namespace git_client
