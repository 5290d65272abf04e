/*
 * Gathers checks and file helpers shared by the operations. The path checks reject NUL, absolute
 * paths and '..' components, and refuse paths that run through a symbolic link in the working
 * tree. The index checks refuse when index.lock exists or when a path is a submodule. The commit
 * lookups peel a revision or HEAD to a commit, with an unborn branch giving an empty result, and
 * replace_file writes contents or a link under a temporary name, then renames it into place.
 */
#include "operations/operation_support.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/owned_fd.hpp"
#include "common/text.hpp"

namespace git_client::operations_detail {

Status reject_nul(std::string_view text, std::string_view what) {
  if (text.find('\0') != std::string_view::npos) {
    return fail(std::string(what) + " contains a NUL character");
  }
  return {};
}

Status check_tree_path(const std::string& path) {
  if (auto ok = reject_nul(path, "path"); !ok) return ok;
  if (path.empty()) return fail("path is empty");
  if (path.front() == '/') return fail("path is outside the working tree");
  size_t start = 0;
  // The <= lets the last component be checked too; for example 'a/../b' yields 'a', '..' and 'b'
  // and is refused at '..'.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (std::string_view(path).substr(start, end - start) == "..") {
      return fail("path is outside the working tree");
    }
    start = end + 1;
  }
  return {};
}

std::optional<std::string> workdir_file(git_repository* repo, const std::string& path) {
  const char* workdir = git_repository_workdir(repo);
  // A repository without a working tree gives nullopt.
  if (workdir == nullptr) return std::nullopt;
  std::string file = workdir;
  if (!file.empty() && file.back() != '/') file += '/';
  return file + path;
}

Status check_no_link_on_the_way(git_repository* repo, const std::string& path) {
  const char* workdir = git_repository_workdir(repo);
  if (workdir == nullptr) return {};
  std::string folder = workdir;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  for (size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    struct stat st;
    // Only parent folders are checked, not the final component; a missing parent ends the walk,
    // since nothing beyond it exists.
    if (::lstat((folder + path.substr(0, slash)).c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) return fail("path is beyond a symbolic link");
  }
  return {};
}

bool exists_on_disk(const std::string& file) {
  struct stat st;
  return ::lstat(file.c_str(), &st) == 0;
}

Status ensure_index_unlocked(git_repository* repo) {
  const std::string lock = std::string(git_repository_path(repo)) + "index.lock";
  // Only tests whether index.lock exists at this moment; the lock is not taken.
  if (exists_on_disk(lock)) {
    return fail_told(
        git_error_with_class(
            "the index is locked; this might be due to a concurrent or crashed process",
            GIT_ERROR_INDEX, GIT_ELOCKED),
        INDEX_LOCKED_SENTENCE);
  }
  return {};
}

Result<CommitPtr> commit_named(git_repository* repo, const std::string& spec) {
  git_object* raw = nullptr;
  // ^{commit} peels tags, so any revision that reaches a commit is accepted; anything else is
  // reported as "No commit SPEC".
  if (int rc = git_revparse_single(&raw, repo, (spec + "^{commit}").c_str()); rc < 0) {
    return fail_told(Error::wrap("commit " + spec, git_error(rc)), "No commit " + spec);
  }
  return CommitPtr(reinterpret_cast<git_commit*>(raw));
}

Result<CommitPtr> read_head_commit(git_repository* repo) {
  git_reference* head_raw = nullptr;
  if (int rc = git_repository_head(&head_raw, repo); rc < 0) {
    // An unborn branch yields an empty CommitPtr, meaning no commits yet, but only once the
    // reference listing below succeeds.
    if (rc == GIT_EUNBORNBRANCH) {
      git_error_clear();
      // libgit2 finds a branch in packed-refs by searching the file, so a damaged line reads
      // as a branch with no commits; listing references reads the whole file and fails there.
      git_reference_iterator* references_raw = nullptr;
      if (int listed = git_reference_iterator_new(&references_raw, repo); listed < 0) {
        return fail_told(Error::wrap("HEAD cannot be read", git_error(listed)),
                         HEAD_UNREADABLE_SENTENCE);
      }
      ReferenceIteratorPtr references(references_raw);
      // The iterator only proves the references can be read; it is freed at once.
      return CommitPtr();
    }
    return fail_told(Error::wrap("HEAD cannot be read", git_error(rc)), HEAD_UNREADABLE_SENTENCE);
  }
  ReferencePtr head(head_raw);
  git_object* peeled = nullptr;
  if (int rc = git_reference_peel(&peeled, head.get(), GIT_OBJECT_COMMIT); rc < 0) {
    return fail_told(Error::wrap("HEAD cannot be read", git_error(rc)), HEAD_UNREADABLE_SENTENCE);
  }
  return CommitPtr(reinterpret_cast<git_commit*>(peeled));
}

Status refuse_submodule_discard(git_repository* repo, const std::string& path) {
  git_index* raw = nullptr;
  // A failure to open the index lets the operation go on.
  if (git_repository_index(&raw, repo) != 0) {
    git_error_clear();
    return {};  // the operation itself then says why the index cannot be read
  }
  IndexPtr index(raw);
  const git_index_entry* entry = git_index_get_bypath(index.get(), path.c_str(), 0);
  // The stage-0 entry's mode GIT_FILEMODE_COMMIT marks a submodule.
  if (entry == nullptr || entry->mode != GIT_FILEMODE_COMMIT) return {};
  return fail_told(Error(path + " is a submodule"),
                   utf8_lossy(path) +
                       " is a submodule: discard its changes inside it, or check "
                       "out the commit it records there");
}

// The same parent walk as check_no_link_on_the_way, but the message names the linked parent
// folder.
Status check_writable_tree_path(git_repository* repo, const std::string& path,
                                const std::string& action) {
  const char* workdir = git_repository_workdir(repo);
  if (workdir == nullptr) return {};
  std::string folder = workdir;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  for (size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string parent = path.substr(0, slash);
    struct stat st;
    if (::lstat((folder + parent).c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) {
      return fail_told(
          Error::wrap(action + " " + path, Error("path is beyond a symbolic link")),
          "Cannot " + action + " " + path + ": " + parent + " is a symbolic link, not a folder");
    }
  }
  return {};
}

// Writes `bytes` beside `file` and renames it over: a link at `file` is replaced, not followed.
Status replace_file(const std::string& file, const std::string& bytes, std::uint32_t mode) {
  // Without a slash, rfind gives npos and npos + 1 is 0, so the temporary name has no folder part.
  const size_t slash = file.rfind('/');
  std::string temp = file.substr(0, slash + 1) + ".git-client-XXXXXX";
  // For a link, bytes is the link target rather than file contents.
  if (mode == GIT_FILEMODE_LINK) {
    // mkstemp picks a free name; the link then takes that name's place.
    OwnedFd probe(::mkstemp(temp.data()));
    if (!probe.valid()) return fail("write " + file + ": " + std::strerror(errno));
    ::unlink(temp.c_str());
    // symlink fails on an existing name, so the placeholder from mkstemp has to be unlinked first.
    if (::symlink(bytes.c_str(), temp.c_str()) != 0) {
      return fail("write link " + file + ": " + std::strerror(errno));
    }
  } else {
    OwnedFd fd(::mkstemp(temp.data()));
    if (!fd.valid()) return fail("write " + file + ": " + std::strerror(errno));
    // umask can only be read by setting it, so it is set to 0 and restored at once; for example,
    // mask 022 gives 0755 for executables and 0644 otherwise.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t permissions = (mode == GIT_FILEMODE_BLOB_EXECUTABLE ? 0777 : 0666) & ~mask;
    // write may take fewer bytes than asked, so the loop resumes where it stopped and retries on
    // EINTR.
    size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return fail("write " + file + ": " + why);
      }
      written += static_cast<size_t>(n);
    }
    // mkstemp creates the file as 0600, so the final mode is set before the file takes its place.
    if (::fchmod(fd.get(), permissions) != 0) {
      ::unlink(temp.c_str());
      return fail("write " + file + ": " + std::strerror(errno));
    }
  }
  // rename replaces whatever is at file, a link included, in one step; on failure the temporary is
  // removed.
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return fail("write " + file + ": " + why);
  }
  return {};
}

}  // namespace git_client::operations_detail
