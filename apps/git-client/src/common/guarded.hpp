#pragma once

#include <git2/errors.h>

#include <cstdio>
#include <exception>
#include <type_traits>

namespace git_client {

// Runs the body of a function that C code calls (libgit2, libcurl, libssh): no exception may
// unwind through C frames. One thrown by `body`, mostly an allocation failure, becomes what
// `on_exception` returns for its message; `on_exception` must not throw itself.
template <class Body, class OnException>
std::invoke_result_t<Body&> guarded(Body&& body, OnException&& on_exception) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    return on_exception(e.what());
  } catch (...) {
    return on_exception(nullptr);
  }
}

// The same for a libgit2 callback: a thrown exception becomes libgit2's error text
// "`context`: message" in `error_class`, and the callback returns -1. The text is composed
// without allocating, since the failure may well be the lack of memory.
template <class Body>
int guarded_git(int error_class, const char* context, Body&& body) noexcept {
  return guarded(std::forward<Body>(body), [&](const char* what) noexcept {
    char text[512];
    if (what != nullptr) {
      std::snprintf(text, sizeof text, "%s: %s", context, what);
    } else {
      std::snprintf(text, sizeof text, "%s", context);
    }
    git_error_set_str(error_class, text);
    return -1;
  });
}

}  // namespace git_client
