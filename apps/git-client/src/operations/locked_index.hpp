#pragma once

#include <string>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client::operations_detail {

// The index changed the way git changes it: `index.lock` is created first (refusing when another
// process holds it), the index is read under the lock, changed, written into the lock and only
// then renamed over the index. Reading before locking would let a concurrent `git checkout`
// slip in between and be half overwritten.
//
// While it lives, the repository's own index is a copy kept beside the lock, so that libgit2
// calls that take the repository's index (apply, reset, status, checkout) read and change the
// locked copy. Dropped without publish(), it removes the lock and leaves the index untouched.
class LockedIndex {
 public:
  static Result<LockedIndex> acquire(git_repository* repo);

  LockedIndex(LockedIndex&& other) noexcept;
  LockedIndex& operator=(LockedIndex&&) = delete;
  LockedIndex(const LockedIndex&) = delete;
  LockedIndex& operator=(const LockedIndex&) = delete;
  ~LockedIndex();

  git_index* index() const { return index_.get(); }

  // Writes the changed index into `index.lock`; the index itself is still the old one.
  Status write();
  // After write(): reads the index again from `index.lock`, which a program given it as
  // GIT_INDEX_FILE (a pre-commit hook) may have changed. write() is needed again afterwards.
  Status reread_written();
  std::string written_path() const { return lock_path(); }
  // Renames `index.lock` over the index. Requires write().
  Status publish();
  // write() then publish().
  Status write_and_publish();

 private:
  LockedIndex(std::string git_dir, IndexPtr index);
  std::string lock_path() const;
  std::string copy_path() const;

  std::string git_dir_;
  IndexPtr index_;
  bool held_ = false;
  bool written_ = false;
};

// Runs `change` on the locked index and publishes the result; nothing is written when `change`
// fails. Failures to lock, read or write the index come wrapped in `context`.
template <class Change>
Status change_index_locked(git_repository* repo, const std::string& context, Change&& change) {
  auto locked = LockedIndex::acquire(repo);
  if (!locked) return fail(Error::wrap(context, locked.error()));
  if (auto ok = change(locked->index()); !ok) return ok;
  if (auto ok = locked->write_and_publish(); !ok) return fail(Error::wrap(context, ok.error()));
  return {};
}

}  // namespace git_client::operations_detail
