/*
 * Builds text keys that change when the files behind a load's cached results change, and holds a
 * repository handle for reuse between loads. Each key lists files with their lstat stamps (times,
 * size, inode, device, mode) or their contents, and a later load compares keys to decide whether a
 * kept result still holds. reference_files walks the refs folders recursively and also reports the
 * newest stamp, which callers check with settled_before against the load's start second.
 * KeptRepository keeps one handle under a mutex; take hands it out once and makes it re-read
 * references, index and attributes.
 */
#include "repository/load_memory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include <git2/sys/repository.h>

#include "common/git_handles.hpp"
#include "common/owned_dir.hpp"

namespace git_client {
namespace {

using RefdbPtr = GitHandle<git_refdb, git_refdb_free>;

// Text form for the small keys; a missing file writes "-" so that its appearing or vanishing
// changes the key.
void append_stamp(std::string& out, const FileStamp& s) {
  if (!s.exists) {
    out += "-\n";
    return;
  }
  for (int64_t n : {s.mtime_s, s.mtime_ns, s.ctime_s, s.ctime_ns, s.size}) {
    out += std::to_string(n);
    out += ' ';
  }
  out += std::to_string(s.inode) + ' ' + std::to_string(s.device) + ' ' + std::to_string(s.mode);
  out += '\n';
}

// As append_stamp, the fields' bytes as they are: for keys with thousands of stamps.
void append_stamp_bytes(std::string& out, const FileStamp& s) {
  // Copies each field's in-memory bytes, so the key is only comparable between runs on the same
  // platform.
  auto put = [&out](const auto& field) {
    out.append(reinterpret_cast<const char*>(&field), sizeof field);
  };
  for (int64_t n : {s.mtime_s, s.mtime_ns, s.ctime_s, s.ctime_ns, s.size}) put(n);
  put(s.inode);
  put(s.device);
  put(s.mode);
}

FileStamp stamp_of(const struct stat& st) {
  FileStamp out;
  out.exists = true;
  out.mtime_s = st.st_mtim.tv_sec;
  out.mtime_ns = st.st_mtim.tv_nsec;
  out.ctime_s = st.st_ctim.tv_sec;
  out.ctime_ns = st.st_ctim.tv_nsec;
  out.size = st.st_size;
  out.inode = st.st_ino;
  out.device = st.st_dev;
  out.mode = st.st_mode;
  return out;
}

// Appends the name and stamp of every entry under the folder `dir` lists, `prefix` before each
// name, folders followed; the newest file stamp is kept in `newest`. False when a folder cannot
// be read or an entry is a symbolic link or cannot be stamped.
bool append_folder_stamps(DirPtr dir, const std::string& prefix, std::string& out,
                          FileStamp& newest) {
  // The folder's descriptor lets entries be stamped and opened relative to it, without building
  // full paths.
  const int fd = ::dirfd(dir.get());
  for (;;) {
    // readdir returns null both at the end and on error; only a reset errno tells the two apart.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) return errno == 0;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW stamps a link itself, so a link is caught here and refused rather than
    // followed.
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) {
      return false;
    }
    out += prefix;
    out += name;
    // A folder is written as its name with "/" and then its own entries under the longer prefix,
    // so moving a file between folders changes the key.
    if (S_ISDIR(st.st_mode)) {
      out += "/\n";
      // O_NOFOLLOW refuses a folder swapped for a link after the fstatat above.
      const int sub = ::openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) return false;
      DirPtr subdir(::fdopendir(sub));
      if (!subdir) {
        ::close(sub);
        return false;
      }
      if (!append_folder_stamps(std::move(subdir), prefix + std::string(name) + '/', out, newest))
        return false;
      continue;
    }
    // The NUL ends the name before the raw stamp bytes; names in a folder listing hold no NUL.
    out += '\0';
    const FileStamp stamp = stamp_of(st);
    append_stamp_bytes(out, stamp);
    // Compared by whole seconds only; of several files in the newest second, the first met is
    // kept.
    if (!newest.exists || stamp.mtime_s > newest.mtime_s) newest = stamp;
  }
}

// As append_folder_stamps for the folder at `path`; a missing folder is written as such.
bool append_tree_stamps(const std::string& path, std::string& out, FileStamp& newest) {
  out += path + '\n';
  DirPtr dir(::opendir(path.c_str()));
  if (!dir) {
    out += "-\n";
    // Only a missing folder is an acceptable state; any other open failure makes the whole key
    // unusable.
    return errno == ENOENT;
  }
  return append_folder_stamps(std::move(dir), {}, out, newest);
}

}  // namespace

std::optional<ReferenceFiles> reference_files(git_repository* repo) {
  ReferenceFiles files;
  const std::string common = git_repository_commondir(repo);
  const std::string git_dir = git_repository_path(repo);
  // A linked work tree has its own folder besides the common one; for a main repository the two
  // paths are equal and the refs are read once.
  if (!append_tree_stamps(common + "refs", files.key, files.newest)) return std::nullopt;
  if (git_dir != common && !append_tree_stamps(git_dir + "refs", files.key, files.newest))
    return std::nullopt;
  const FileStamp packed = stamp_of_file(common + "packed-refs");
  // A linked packed-refs is refused because lstat stamps the link, not the file the library would
  // read.
  if (packed.exists && S_ISLNK(packed.mode)) return std::nullopt;
  files.key += "packed-refs ";
  append_stamp(files.key, packed);
  if (packed.exists && (!files.newest.exists || packed.mtime_s > files.newest.mtime_s))
    files.newest = packed;
  return files;
}

bool is_attributes_file(std::string_view path) {
  constexpr std::string_view name = ".gitattributes";
  // The character before the name must be '/': "a/.gitattributes" matches, "x.gitattributes" does
  // not. The index stays in range because ends_with without equality means the path is longer than
  // the name.
  return path == name || (path.ends_with(name) && path[path.size() - name.size() - 1] == '/');
}

FileStamp stamp_of_file(const std::string& file) {
  struct stat st {};
  // Any lstat failure, not only a missing file, yields a stamp with `exists` false.
  if (::lstat(file.c_str(), &st) != 0) return {};
  return stamp_of(st);
}

bool PatchStamp::operator==(const PatchStamp& other) const {
  return git_oid_equal(&from_id, &other.from_id) && git_oid_equal(&to_id, &other.to_id) &&
         from_mode == other.from_mode && to_mode == other.to_mode && file == other.file;
}

// With a load started at second 100, a file changed at 98 is settled (99 < 100), one changed at 99
// is not.
bool settled_before(const FileStamp& stamp, int64_t started_s) {
  // Two seconds of margin: file times may be coarse and lag the clock by a tick.
  return !stamp.exists || stamp.mtime_s + 1 < started_s;
}

std::string attributes_key(git_repository* repo, git_index* index,
                           const std::vector<std::string>& worktree_attribute_files) {
  std::string key;
  const std::string common = git_repository_commondir(repo);
  const std::string git_dir = git_repository_path(repo);
  for (const std::string& file :
       {common + "config", git_dir + "config.worktree", common + "info/attributes"}) {
    append_stamp(key, stamp_of_file(file));
  }
  const size_t count = git_index_entrycount(index);
  for (size_t i = 0; i < count; ++i) {
    const git_index_entry* entry = git_index_get_byindex(index, i);
    // Index entries give blob ids, so committed or staged attribute files enter the key by content
    // rather than by stamp.
    if (entry == nullptr || !is_attributes_file(entry->path)) continue;
    key += entry->path;
    key += ' ' + oid_hex(entry->id) + '\n';
  }
  const char* workdir = git_repository_workdir(repo);
  for (const std::string& path : worktree_attribute_files) {
    key += path + ' ';
    // Paths are relative to the work tree; without one they are taken as given.
    append_stamp(key, stamp_of_file(std::string(workdir ? workdir : "") + path));
  }
  return key;
}

std::string configuration_key(const std::string& common_dir, const std::string& git_dir) {
  std::string key;
  append_stamp(key, stamp_of_file(common_dir + "config"));
  append_stamp(key, stamp_of_file(git_dir + "config.worktree"));
  for (auto find : {git_config_find_global, git_config_find_xdg, git_config_find_system,
                    git_config_find_programdata}) {
    GitBuf path;
    // A search that fails is recorded as "-" and its library error cleared, so a file appearing
    // there later still changes the key.
    if (find(path.get()) == 0) {
      key += path.str() + ' ';
      append_stamp(key, stamp_of_file(path.str()));
    } else {
      git_error_clear();
      key += "-\n";
    }
  }
  return key;
}

void KeptRepository::keep(std::string path, std::string config_key, RepositoryPtr repo) {
  // Replaces whatever handle was kept before; only one path is remembered at a time.
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
  config_key_ = std::move(config_key);
  repo_ = std::move(repo);
}

RepositoryPtr KeptRepository::take(const std::string& path, const std::string& config_key) {
  RepositoryPtr repo;
  {
    std::lock_guard lock(mutex_);
    // On a mismatch the kept handle stays for a later take with matching arguments.
    if (!repo_ || path != path_ || config_key != config_key_) return nullptr;
    // Moving the handle out under the lock makes sure two takers cannot both get it.
    repo = std::move(repo_);
  }
  // What the handle read from files that may have changed since is dropped; objects never change.
  git_refdb* raw_refdb = nullptr;
  // Work after the lock is released; if any step fails the taken handle is not put back.
  if (git_refdb_open(&raw_refdb, repo.get()) != 0) {
    git_error_clear();
    return nullptr;
  }
  RefdbPtr refdb(raw_refdb);
  if (git_repository_set_refdb(repo.get(), refdb.get()) != 0 ||
      git_repository_set_index(repo.get(), nullptr) != 0 || git_attr_cache_flush(repo.get()) != 0) {
    git_error_clear();
    return nullptr;
  }
  return repo;
}

std::string history_key(git_repository* repo,
                        const std::unordered_map<std::string, std::vector<RefLabel>>& labels) {
  std::vector<std::string> tips;
  for (const auto& [target, refs] : labels) {
    for (const RefLabel& label : refs) {
      // Tags are left out: the history window is walked from HEAD and branches only.
      if (label.kind == RefKind::Tag) continue;
      tips.push_back(std::to_string(static_cast<int>(label.kind)) + ' ' + label.name + ' ' +
                     target);
    }
  }
  // Sorting makes the key independent of the hash map's iteration order.
  std::sort(tips.begin(), tips.end());
  std::string key;
  for (const std::string& tip : tips) key += tip + '\n';
  const std::string common = git_repository_commondir(repo);
  for (const std::string& file : {common + "shallow", common + "info/grafts"}) {
    std::ifstream in(file, std::ios::binary);
    // These files are small and decide which parents the walk sees, so their contents are used
    // instead of stamps; a missing file writes "-".
    key += in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("-");
    key += '\n';
  }
  return key;
}

}  // namespace git_client
