/*
 * Turns libgit2 transfer callbacks into reports for the TransferControl of the current operation:
 * fetch indexer stats and push counts become TransferProgress values, and a cancel request becomes
 * a libgit2 error. With no current control, reports are dropped.
 */
#include "transport/transfer_callbacks.hpp"

#include "common/guarded.hpp"
#include "smart_transport/transfer_control.hpp"

namespace git_client {
namespace {

void publish(const TransferProgress& progress) noexcept {
  TransferControl* control = TransferControl::current();
  if (control == nullptr) return;
  // A report lost to a failed lock leaves the previous one on screen.
  guarded([&] { control->publish(progress); }, [](const char*) noexcept {});
}

}  // namespace

void publish_fetch_progress(const git_indexer_progress* stats) noexcept {
  // Null stats are ignored rather than published as zeros.
  if (stats == nullptr) return;
  TransferProgress progress;
  progress.direction = TransferProgress::Direction::Receiving;
  progress.objects_done = stats->received_objects;
  progress.objects_indexed = stats->indexed_objects;
  progress.objects_total = stats->total_objects;
  progress.bytes = stats->received_bytes;
  publish(progress);
}

void publish_push_progress(unsigned int current, unsigned int total, size_t bytes) noexcept {
  TransferProgress progress;
  progress.direction = TransferProgress::Direction::Sending;
  progress.objects_done = current;
  progress.objects_total = total;
  progress.bytes = bytes;
  publish(progress);
}

int stop_if_cancelled() noexcept {
  if (!TransferControl::current_cancelled()) return 0;
  git_error_set_str(GIT_ERROR_NONE, kCancelledText);
  // Returning -1 makes libgit2 abort the transfer, with the cancellation text set just above as
  // its error message.
  return -1;
}

}  // namespace git_client
