#include "workers/repository_watcher.hpp"

#include <dirent.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/git_handles.hpp"
#include "common/owned_dir.hpp"
#include "common/repository_open.hpp"

namespace git_client {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t FOLDER_EVENTS = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE |
                                        IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR |
                                        IN_EXCL_UNLINK;

// Answers kept before the cache starts over; a build naming millions of files stays bounded.
constexpr std::size_t IGNORE_CACHE_LIMIT = 1 << 16;

std::string joined(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The folders directly inside `path`, symbolic links not followed.
std::vector<std::string> subfolders(const std::string& path) {
  std::vector<std::string> names;
  DirPtr dir(::opendir(path.c_str()));
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (entry->d_type == DT_DIR) names.emplace_back(name);
  }
  return names;
}

struct WatchedFolder {
  std::string path;  // in the work tree: relative to it ("" for its top); else absolute
  bool in_work_tree = true;
};

// The watches on one repository and the checks on what their events name. Lives on the
// watcher's thread only, with its own repository handle, which it never writes through.
class Watches {
 public:
  bool open(const std::string& work_tree) {
    auto repo = open_repository(work_tree);
    if (!repo) return false;
    repo_ = std::move(*repo);
    inotify_ = OwnedFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify_.valid()) return false;
    git_dir_ = git_repository_path(repo_.get());
    const std::string common_dir = git_repository_commondir(repo_.get());
    for (const std::string& dir : {git_dir_, common_dir}) {
      watch_git_folder(dir, false);
      watch_git_folder(joined(dir, "info"), false);
      watch_git_folder(joined(dir, "refs"), true);
    }
    if (const char* workdir = git_repository_workdir(repo_.get())) {
      workdir_ = workdir;
      git_index* raw = nullptr;
      if (git_repository_index(&raw, repo_.get()) == 0) {
        index_.reset(raw);
      } else {
        git_error_clear();
      }
      watch_work_tree_folder("");
    }
    return true;
  }

  int fd() const { return inotify_.get(); }

  // Reads every pending event; true when one of them names something that matters.
  bool read_events() {
    alignas(inotify_event) char buffer[64 * 1024];
    bool any = false;
    for (;;) {
      const ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      for (const char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        any = matters(*event) || any;
        p += sizeof(inotify_event) + event->len;
      }
    }
    if (rescan_) {
      rescan_ = false;
      if (!workdir_.empty()) watch_work_tree_folder("");
    }
    return any;
  }

 private:
  void add_watch(const std::string& absolute, WatchedFolder folder) {
    // A folder gone already, or the system's watch limit reached: focus and F5 still refresh.
    const int wd = ::inotify_add_watch(inotify_.get(), absolute.c_str(), FOLDER_EVENTS);
    if (wd >= 0) folders_[wd] = std::move(folder);
  }

  void watch_git_folder(const std::string& path, bool recursive) {
    std::vector<std::string> pending{path};
    while (!pending.empty()) {
      const std::string folder = std::move(pending.back());
      pending.pop_back();
      add_watch(folder, {folder, false});
      if (!recursive) continue;
      for (const std::string& name : subfolders(folder)) pending.push_back(joined(folder, name));
    }
  }

  void watch_work_tree_folder(const std::string& relative) {
    std::vector<std::string> pending{relative};
    while (!pending.empty()) {
      const std::string folder = std::move(pending.back());
      pending.pop_back();
      const std::string absolute = workdir_ + folder;
      add_watch(absolute, {folder, true});
      for (const std::string& name : subfolders(absolute)) {
        const std::string child = joined(folder, name);
        if (name == ".git" || joined(workdir_ + child, "") == git_dir_) continue;
        if (!ignored(child, true)) pending.push_back(child);
      }
    }
  }

  bool tracked(const std::string& path, bool folder) {
    if (!index_) return false;
    if (index_stale_) {
      if (git_index_read(index_.get(), 0) != 0) git_error_clear();
      index_stale_ = false;
    }
    std::size_t at = 0;
    if (folder) return git_index_find_prefix(&at, index_.get(), (path + "/").c_str()) == 0;
    return git_index_find(&at, index_.get(), path.c_str()) == 0;
  }

  // Ignored and not tracked: nothing there can change what the window shows.
  bool ignored(const std::string& path, bool folder) {
    const std::string key = folder ? path + "/" : path;
    if (const auto found = ignored_cache_.find(key); found != ignored_cache_.end()) {
      return found->second;
    }
    if (ignored_cache_.size() >= IGNORE_CACHE_LIMIT) ignored_cache_.clear();
    int flag = 0;
    if (git_ignore_path_is_ignored(&flag, repo_.get(), key.c_str()) != 0) {
      git_error_clear();
      flag = 0;
    }
    const bool result = flag == 1 && !tracked(path, folder);
    ignored_cache_.emplace(key, result);
    return result;
  }

  // The rules changed: every answer may differ, and a folder no longer ignored needs watching.
  void forget_ignore_answers() {
    ignored_cache_.clear();
    rescan_ = true;
  }

  bool matters(const inotify_event& event) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
      rescan_ = true;
      return true;
    }
    const auto found = folders_.find(event.wd);
    if (found == folders_.end()) return false;
    if ((event.mask & IN_IGNORED) != 0) {
      folders_.erase(found);
      return false;
    }
    const WatchedFolder folder = found->second;  // adding watches below may rehash the map
    const std::string_view name = event.len > 0 ? std::string_view(event.name) : "";
    if (name.empty()) return false;
    const bool is_folder = (event.mask & IN_ISDIR) != 0;
    const bool appeared = (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
    if (!folder.in_work_tree) {
      // Git writes "x.lock" and renames it to "x": the rename is the change.
      if (ends_with(name, ".lock")) return false;
      if (name == "index") {
        index_stale_ = true;
        forget_ignore_answers();
      }
      if (name == "exclude") forget_ignore_answers();
      if (is_folder && appeared && folder.path.find("/refs") != std::string::npos) {
        watch_git_folder(joined(folder.path, name), true);
      }
      return true;
    }
    if (folder.path.empty() && name == ".git") return false;
    const std::string path = joined(folder.path, name);
    if (name == ".gitignore") {
      forget_ignore_answers();
      return true;
    }
    if (ignored(path, is_folder)) return false;
    if (is_folder && appeared) watch_work_tree_folder(path);
    return true;
  }

  RepositoryPtr repo_;
  IndexPtr index_;
  bool index_stale_ = false;
  bool rescan_ = false;
  std::string workdir_;  // ends in '/'; empty for a bare repository
  std::string git_dir_;  // ends in '/'
  OwnedFd inotify_;
  std::unordered_map<int, WatchedFolder> folders_;
  std::unordered_map<std::string, bool> ignored_cache_;
};

}  // namespace

RepositoryWatcher::RepositoryWatcher(std::string work_tree, std::function<void()> changed,
                                     WatchOptions options)
    : work_tree_(std::move(work_tree)),
      changed_(std::move(changed)),
      options_(options),
      stop_(::eventfd(0, EFD_CLOEXEC)),
      thread_([this] { run(); }) {}

RepositoryWatcher::~RepositoryWatcher() {
  // Without its eventfd the thread never started watching (see run).
  const std::uint64_t one = 1;
  if (stop_.valid()) (void)!::write(stop_.get(), &one, sizeof one);
  thread_.join();
}

void RepositoryWatcher::wait_until_watching() const {
  std::unique_lock lock(mutex_);
  ready_changed_.wait(lock, [&] { return ready_; });
}

void RepositoryWatcher::run() {
  pthread_setname_np(pthread_self(), "git-watcher");
  Watches watches;
  bool watching = false;
  try {
    watching = stop_.valid() && watches.open(work_tree_);
  } catch (...) {
    watching = false;  // out of memory: the window still refreshes on focus and F5
  }
  {
    std::lock_guard lock(mutex_);
    ready_ = true;
  }
  ready_changed_.notify_all();
  if (!stop_.valid()) return;
  if (watching && options_.report_when_watching) changed_();
  bool pending = false;  // a burst not reported yet, from `first` to `last`
  Clock::time_point first{};
  Clock::time_point last{};
  for (;;) {
    pollfd fds[2] = {{stop_.get(), POLLIN, 0}, {watching ? watches.fd() : -1, POLLIN, 0}};
    int timeout = -1;
    const auto due = [&] { return std::min(last + options_.quiet, first + options_.longest); };
    if (pending) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due() - Clock::now());
      timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
    }
    if (::poll(fds, 2, timeout) < 0 && errno != EINTR) return;
    if (fds[0].revents != 0) return;
    if ((fds[1].revents & POLLIN) != 0) {
      bool matters = false;
      try {
        matters = watches.read_events();
      } catch (...) {
        matters = true;  // what was lost is read by the refresh anyway
      }
      if (matters) {
        last = Clock::now();
        if (!pending) first = last;
        pending = true;
      }
    }
    if (pending && Clock::now() >= due()) {
      pending = false;
      changed_();
    }
  }
}

}  // namespace git_client
