/*
 * Hands out one list of deltas to two takers under one mutex: everything between front_ and back_
 * is still free, the front taker raises front_ and the back taker lowers back_, so no delta goes
 * out twice. take_back_half blocks until offer or close sets decided_.
 */
#include "repository/patch_share.hpp"

#include <algorithm>

namespace git_client {

void PatchShare::offer(std::vector<size_t> deltas, std::vector<std::string> paths) {
  {
    std::lock_guard lock(mutex_);
    // Only the first offer counts; an offer after another offer or after close is ignored.
    if (decided_) return;
    deltas_ = std::move(deltas);
    paths_ = std::move(paths);
    front_ = 0;
    back_ = std::min(deltas_.size(), paths_.size());
    decided_ = true;
  }
  decided_cv_.notify_all();
}

void PatchShare::close() {
  {
    std::lock_guard lock(mutex_);
    decided_ = true;
  }
  decided_cv_.notify_all();
}

std::span<const size_t> PatchShare::take_front(size_t count) {
  std::lock_guard lock(mutex_);
  const size_t taken = std::min(count, back_ - front_);
  std::span<const size_t> out(deltas_.data() + front_, taken);
  front_ += taken;
  return out;
}

std::vector<std::string> PatchShare::take_back_half() {
  std::unique_lock lock(mutex_);
  decided_cv_.wait(lock, [this] { return decided_; });
  // With 7 left, half is 3: the last three paths go and back_ drops by 3; with 1 or 0 left nothing
  // is taken.
  const size_t half = (back_ - front_) / 2;
  std::vector<std::string> out(paths_.begin() + static_cast<std::ptrdiff_t>(back_ - half),
                               paths_.begin() + static_cast<std::ptrdiff_t>(back_));
  back_ -= half;
  return out;
}

}  // namespace git_client
