/*
 * Copies a file with plain read and write calls in 64 KiB chunks, retrying interrupted calls and
 * finishing partial writes.
 */
#include "common/file_copy.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace git_client {

bool copy_file(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    // close may change errno, so the open failure's value is kept for the caller.
    const int saved = errno;
    ::close(in);
    errno = saved;
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < got;) {
      const ssize_t n = ::write(out, buffer + done, static_cast<size_t>(got - done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0)
        ok = false;
      else
        done += n;
    }
    if (!ok) break;
  }
  const int saved = errno;
  ::close(in);
  // A failed close of the output can mean data was not written, so it fails an otherwise
  // successful copy, leaving close's errno.
  if (::close(out) != 0 && ok) return false;
  errno = saved;
  return ok;
}

}  // namespace git_client
