/*
 * Wraps a failed libgit2 return code in a TransportError with libgit2's last message and class, or
 * a fixed message and class 0 when none was recorded.
 */
#include "http_transport/transport_errors.hpp"

#include <git2/errors.h>

namespace git_client::http {

TransportError libgit2_error(int code) {
  const git_error* last = git_error_last();
  if (last == nullptr || last->message == nullptr) {
    return TransportError{"libgit2 call failed", 0, code};
  }
  return TransportError{last->message, last->klass, code};
}

}  // namespace git_client::http
