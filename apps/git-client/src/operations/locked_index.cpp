/*
 * Changes the index under git's lock protocol: acquire creates index.lock exclusively, copies the
 * index to index.lock.new, opens that copy and installs it as the repository's index. write()
 * saves the copy and renames it onto index.lock. reread_written() copies index.lock back and
 * reloads it. publish() renames index.lock over index. held_ decides whether the destructor
 * removes both files, and written_ makes publish and reread_written require a prior write.
 */
#include "operations/locked_index.hpp"

#include <fcntl.h>
#include <git2/sys/repository.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/file_copy.hpp"
#include "common/repository_index.hpp"
#include "operations/operation_support.hpp"

namespace git_client::operations_detail {
namespace {

// Wraps the strerror text of an errno value under context, so callers pass errno straight after
// the failing call.
Error os_error(const std::string& context, int error_number) {
  return Error::wrap(context, Error(std::strerror(error_number)));
}

}  // namespace

LockedIndex::LockedIndex(std::string git_dir, IndexPtr index)
    : git_dir_(std::move(git_dir)), index_(std::move(index)), held_(true) {}

// The moved-from object gets held_ false, so only the new owner unlinks the lock files on
// destruction.
LockedIndex::LockedIndex(LockedIndex&& other) noexcept
    : git_dir_(std::move(other.git_dir_)),
      index_(std::move(other.index_)),
      held_(std::exchange(other.held_, false)),
      written_(other.written_) {}

// Also runs when acquire fails part way, so an abandoned lock is removed; unlink failures, such as
// a copy already renamed away, are ignored.
LockedIndex::~LockedIndex() {
  if (!held_) return;
  ::unlink(copy_path().c_str());
  ::unlink(lock_path().c_str());
}

// git_dir_ always ends in '/' because acquire appends one, so the file name joins directly.
std::string LockedIndex::lock_path() const {
  return git_dir_ + "index.lock";
}
// Only the holder of index.lock touches this name, so a fixed one is safe.
std::string LockedIndex::copy_path() const {
  return git_dir_ + "index.lock.new";
}

Result<LockedIndex> LockedIndex::acquire(git_repository* repo) {
  std::string git_dir = git_repository_path(repo);
  // A '/' is added if missing so the file names join correctly; an empty path is left as it is.
  if (!git_dir.empty() && git_dir.back() != '/') git_dir += '/';
  const std::string lock = git_dir + "index.lock";
  // O_EXCL makes creation fail with EEXIST when index.lock already exists, which is how a lock
  // held by another process is detected; the empty file is the lock itself.
  const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) {
      Error locked = git_error_with_class("another git process is running: index.lock exists",
                                          GIT_ERROR_INDEX, GIT_ELOCKED);
      locked.tell(INDEX_LOCKED_SENTENCE);
      return fail(std::move(locked));
    }
    return fail(os_error("cannot create " + lock, errno));
  }
  ::close(fd);
  // From here on the destructor removes the lock again.
  LockedIndex held(git_dir, nullptr);

  const std::string index_file = git_dir + "index";
  // A copy left by an earlier run is unlinked first, so a stale file never stands in for the
  // index.
  const std::string copy = held.copy_path();
  ::unlink(copy.c_str());
  // No index file yet: the copy starts empty, as git's does.
  if (::access(index_file.c_str(), F_OK) == 0 && !copy_file(index_file, copy)) {
    return fail(os_error("the index cannot be read", errno));
  }
  if (index_checksum_skipped(copy)) {
    if (auto restored = restore_index_checksum(copy); !restored) return fail(restored.error());
  }
  git_index* raw = nullptr;
  if (int rc = git_index_open(&raw, copy.c_str()); rc < 0) {
    return fail(Error::wrap("the index cannot be read", git_error(rc)));
  }
  // index_ now owns the opened copy; any failure return below still unlinks both files through the
  // destructor.
  held.index_.reset(raw);
  // The repository's calls now read and change this copy, with the repository's settings
  // (core.filemode, core.symlinks, core.ignorecase) as its own index has them.
  if (int rc = git_repository_set_index(repo, held.index_.get()); rc < 0) {
    return fail(Error::wrap("the index cannot be read", git_error(rc)));
  }
  // FROM_OWNER reads capabilities from the repository set just above, so these two calls must stay
  // in this order.
  if (int rc = git_index_set_caps(held.index_.get(), GIT_INDEX_CAPABILITY_FROM_OWNER); rc < 0) {
    return fail(Error::wrap("the index cannot be read", git_error(rc)));
  }
  return held;
}

Status LockedIndex::write() {
  if (int rc = git_index_write(index_.get()); rc < 0) {
    return fail(Error::wrap("write the index", git_error(rc)));
  }
  // git_index_write filled index.lock.new; renaming it onto index.lock replaces the empty lock in
  // one step, so the lock never disappears.
  if (::rename(copy_path().c_str(), lock_path().c_str()) != 0) {
    return fail(os_error("write the index", errno));
  }
  written_ = true;
  return {};
}

Status LockedIndex::reread_written() {
  if (!written_) return fail("the index was not written");
  // Copies index.lock back to the path index_ was opened from, then forces a reread so libgit2
  // drops its entries even when timestamps match; written_ is cleared because the lock no longer
  // holds the copy's latest state.
  if (!copy_file(lock_path(), copy_path())) return fail(os_error("read the index again", errno));
  if (int rc = git_index_read(index_.get(), 1); rc < 0) {
    return fail(Error::wrap("read the index again", git_error(rc)));
  }
  written_ = false;
  return {};
}

Status LockedIndex::publish() {
  if (!written_) return fail("the index was not written");
  // This rename installs the new index and releases the lock at once; clearing held_ keeps the
  // destructor from unlinking anything afterwards.
  if (::rename(lock_path().c_str(), (git_dir_ + "index").c_str()) != 0) {
    return fail(os_error("write the index", errno));
  }
  held_ = false;
  return {};
}

Status LockedIndex::write_and_publish() {
  if (auto ok = write(); !ok) return ok;
  return publish();
}

}  // namespace git_client::operations_detail
