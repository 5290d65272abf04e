/*
 * Prints the program name with the version of the libgit2 library it is linked against.
 */
#include <git2.h>

#include <cstdio>

#include "cli/commands.hpp"

namespace git_client::cli {

int run_version(const Args&) {
  int major = 0, minor = 0, rev = 0;
  git_libgit2_version(&major, &minor, &rev);
  std::printf("git-client-cli (libgit2 %d.%d.%d)\n", major, minor, rev);
  return 0;
}

}  // namespace git_client::cli
