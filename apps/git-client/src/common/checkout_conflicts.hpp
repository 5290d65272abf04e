#pragma once

#include <git2.h>

#include <string>
#include <vector>

namespace git_client {

// Collects the paths a checkout refuses to overwrite, so that the refusal can name them
// (libgit2's own text only counts them). Install with watch(); the options must not outlive it.
struct CheckoutConflicts {
  std::vector<std::string> paths;
  void watch(git_checkout_options& options);
  // "local changes to a.txt, b.txt, c.txt and 2 more would be overwritten"; empty when none.
  std::string describe() const;
};

}  // namespace git_client
