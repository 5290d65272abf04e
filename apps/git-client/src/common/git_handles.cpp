/*
 * Initialises libgit2 and registers content filters once, and formats object ids as hexadecimal
 * text.
 */
#include "git_handles.hpp"

#include <mutex>

#include "common/content_filters.hpp"

namespace git_client {

void ensure_libgit2() {
  static std::once_flag once;
  std::call_once(once, [] {
    git_libgit2_init();
    register_content_filters();
  });
}

std::string oid_hex(const git_oid& oid) {
  char buf[GIT_OID_HEXSZ + 1];
  git_oid_tostr(buf, sizeof buf, &oid);
  return std::string(buf);
}

// A text shorter than 7 characters comes back whole.
std::string short_id(const std::string& hex) {
  return hex.substr(0, 7);
}

}  // namespace git_client
