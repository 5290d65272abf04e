#pragma once

#include <git2.h>

#include <string>
#include <vector>

namespace git_client {

// Watches one libgit2 checkout (install with watch(); the options must not outlive it).
//
// It collects the paths the checkout refuses to overwrite, so that the refusal can name them
// (libgit2's own text only counts them).
//
// It also makes a file replace a symbolic link standing where the file is written: libgit2 opens
// the path and would write into whatever the link points at, even outside the working tree. The
// links are removed once the checkout has decided to go ahead, just before it writes, as git
// removes a file before writing its replacement; a link that appears after that makes the write
// fail instead of following it.
class CheckoutWatch {
 public:
  explicit CheckoutWatch(git_repository* repo);
  void watch(git_checkout_options& options);

  // "local changes to a.txt, b.txt, c.txt and 2 more would be overwritten"; empty when none.
  std::string describe_conflicts() const;

 private:
  void remove_links_to_replace();

  std::string workdir_;
  std::vector<std::string> conflicts_;
  std::vector<std::string> links_to_replace_;
};

}  // namespace git_client
