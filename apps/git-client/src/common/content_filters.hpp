#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace git_client {

// Bounds of one filter run. Tests shorten them; the program keeps the defaults.
struct ContentFilterLimits {
  // One clean or smudge of one file, a process's handshake included. A smudge may download
  // the content (large-file storage), so minutes rather than seconds.
  std::chrono::milliseconds per_file{300'000};
  // The largest content a filter may produce, and the largest it is handed: libgit2 holds a
  // file's whole content in memory, so this bounds memory rather than any file git accepts.
  size_t content_limit = size_t{1} << 30;
  // A long-running filter process unused this long is stopped the next time filters run.
  std::chrono::milliseconds process_idle{60'000};
};

ContentFilterLimits content_filter_limits();
void set_content_filter_limits(const ContentFilterLimits& limits);

// Registers, once per process, the libgit2 filter that runs the filter drivers configured as
// filter.<driver>.clean / .smudge / .process for files whose "filter" attribute names them, as
// git applies them on staging (clean) and on checkout (smudge). A required driver that cannot
// be run or fails refuses the file with the driver's name; one that is not required lets the
// content through unfiltered, as git does, and leaves a warning (take_content_filter_warnings).
// Returns libgit2's code (0 on success). Called from ensure_libgit2, before any repository is
// opened, because libgit2's filter registry must not change while filters are in use.
int register_content_filters();

// The code the registration returned; a repository is not opened without content filters.
int content_filters_registration();

// The warnings filters left on this thread since the last call: a driver that is not required
// failed, and the file went through unfiltered. Said as git says it.
std::vector<std::string> take_content_filter_warnings();

// Stops every long-running filter process still kept for reuse.
void stop_filter_processes();

}  // namespace git_client
