#include "transport/transfer_callbacks.hpp"

#include "transport/smart/transfer_control.hpp"

namespace git_client {
namespace {

int stop_if_cancelled(const TransferControl& control) {
  if (!control.cancel_requested()) return 0;
  git_error_set_str(GIT_ERROR_NONE, kCancelledText);
  return -1;
}

int on_fetch_progress(const git_indexer_progress* stats, void*) noexcept {
  TransferControl* control = TransferControl::current();
  if (control == nullptr || stats == nullptr) return 0;
  TransferProgress progress;
  progress.direction = TransferProgress::Direction::Receiving;
  progress.objects_done = stats->received_objects;
  progress.objects_indexed = stats->indexed_objects;
  progress.objects_total = stats->total_objects;
  progress.bytes = stats->received_bytes;
  try {
    control->publish(progress);
  } catch (...) {
    // A progress report lost to a failed lock leaves the last one on screen.
  }
  return stop_if_cancelled(*control);
}

int on_push_progress(unsigned int current, unsigned int total, size_t bytes, void*) noexcept {
  TransferControl* control = TransferControl::current();
  if (control == nullptr) return 0;
  TransferProgress progress;
  progress.direction = TransferProgress::Direction::Sending;
  progress.objects_done = current;
  progress.objects_total = total;
  progress.bytes = bytes;
  try {
    control->publish(progress);
  } catch (...) {
  }
  return stop_if_cancelled(*control);
}

int on_sideband(const char*, int, void*) noexcept {
  TransferControl* control = TransferControl::current();
  return control == nullptr ? 0 : stop_if_cancelled(*control);
}

}  // namespace

void watch_transfer(git_remote_callbacks& callbacks) {
  callbacks.transfer_progress = on_fetch_progress;
  callbacks.push_transfer_progress = on_push_progress;
  callbacks.sideband_progress = on_sideband;
}

}  // namespace git_client
