#pragma once

#include <git2.h>

#include <cstddef>

namespace git_client {

// Reports from libgit2's progress callbacks into the calling thread's TransferControl.
void publish_fetch_progress(const git_indexer_progress* stats) noexcept;
void publish_push_progress(unsigned int current, unsigned int total, size_t bytes) noexcept;

// Stops the operation from inside a callback once a cancel was requested: sets libgit2's
// error text and answers -1; 0 otherwise.
int stop_if_cancelled() noexcept;

// The text of a stopped operation.
inline constexpr const char* kCancelledText = "cancelled";

}  // namespace git_client
