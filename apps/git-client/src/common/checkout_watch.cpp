/*
 * Watches one libgit2 checkout through its notify and progress callbacks, with this object as
 * their payload, so it must outlive the checkout. Conflicting paths are kept for
 * describe_conflicts. Paths whose working copy is a symbolic link that a regular blob will replace
 * are noted, then unlinked when libgit2 signals it is about to write. O_NOFOLLOW is set on the
 * open flags for any link that shows up later.
 */
#include "common/checkout_watch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/guarded.hpp"

namespace git_client {
namespace {

bool is_regular_blob(const git_diff_file* file) {
  return file != nullptr &&
         (file->mode == GIT_FILEMODE_BLOB || file->mode == GIT_FILEMODE_BLOB_EXECUTABLE);
}

}  // namespace

CheckoutWatch::CheckoutWatch(git_repository* repo) {
  const char* workdir = git_repository_workdir(repo);
  if (workdir != nullptr) workdir_ = workdir;
  // The trailing slash lets workdir_ + path form a full path. workdir_ stays empty for a
  // repository without a working tree.
  if (!workdir_.empty() && workdir_.back() != '/') workdir_ += '/';
}

void CheckoutWatch::watch(git_checkout_options& options) {
  // Conflicts supply the names, and updates reveal links that are about to be replaced.
  options.notify_flags |= GIT_CHECKOUT_NOTIFY_CONFLICT | GIT_CHECKOUT_NOTIFY_UPDATED;
  options.notify_payload = this;
  options.notify_cb = [](git_checkout_notify_t why, const char* path, const git_diff_file*,
                         const git_diff_file* target, const git_diff_file* workdir,
                         void* payload) noexcept {
    // Out of memory: a refusal still stands, only without this name; a link not noted makes
    // the write fail rather than follow it.
    return guarded(
        [&] {
          auto* self = static_cast<CheckoutWatch*>(payload);
          if (path == nullptr) return 0;
          if (why == GIT_CHECKOUT_NOTIFY_CONFLICT) {
            self->conflicts_.emplace_back(path);
          } else if (why == GIT_CHECKOUT_NOTIFY_UPDATED && workdir != nullptr &&
                     workdir->mode == GIT_FILEMODE_LINK && is_regular_blob(target)) {
            self->links_to_replace_.emplace_back(path);
          }
          return 0;
        },
        [](const char*) noexcept { return 0; });
  };
  // libgit2 reports progress with no path once, after deciding and before writing anything.
  options.progress_payload = this;
  options.progress_cb = [](const char* path, size_t completed, size_t, void* payload) noexcept {
    // Only the single call with no path and nothing completed triggers removal.
    if (path == nullptr && completed == 0) {
      static_cast<CheckoutWatch*>(payload)->remove_links_to_replace();
    }
  };
  // With O_NOFOLLOW, opening a path whose last component is a link fails instead of writing
  // through it.
  options.file_open_flags = O_CREAT | O_TRUNC | O_WRONLY | O_NOFOLLOW;
}

void CheckoutWatch::remove_links_to_replace() {
  guarded(
      [&] {
        for (const std::string& path : links_to_replace_) {
          const std::string file = workdir_ + path;
          struct stat st;
          // lstat checks again that the path is still a link just before unlinking, so a regular
          // file placed there in the meantime is kept. A failed unlink is ignored.
          if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(file.c_str());
        }
        // Clearing the list makes any later pathless progress call do nothing.
        links_to_replace_.clear();
      },
      [](const char*) noexcept {});
}

std::string CheckoutWatch::describe_conflicts() const {
  if (conflicts_.empty()) return {};
  // This builds the same sentence as CheckoutConflicts::describe, for example "local changes to a,
  // b, c and 2 more would be overwritten".
  constexpr size_t shown = 3;
  std::string names;
  for (size_t i = 0; i < conflicts_.size() && i < shown; ++i) {
    if (i > 0) names += (i + 1 == conflicts_.size()) ? " and " : ", ";
    names += conflicts_[i];
  }
  if (conflicts_.size() > shown) {
    names += " and " + std::to_string(conflicts_.size() - shown) + " more";
  }
  return "local changes to " + names + " would be overwritten";
}

}  // namespace git_client
