/*
 * Provides repository fixtures for tests: temporary folders that delete themselves, a process-wide
 * isolated HOME, helpers that run the git command-line tool in a folder, and TempRepo, which
 * either creates and owns a fresh repository or wraps an existing folder. Every git call first
 * goes through isolated_home, so the environment changes are in place before git runs.
 */
#include "temp_repo.hpp"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace git_client::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "gc-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, which is why the template is a mutable string.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // canonical resolves any symlinks in the temporary directory's path, so path() names the real
  // location.
  path_ = fs::canonical(templ);
}

TempDir::~TempDir() {
  // Errors go into ec and are never thrown from the destructor; a failed walk stops early and
  // remove_all still runs.
  std::error_code ec;
  // Tests make read-only files and folders; give write access back before removing.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // Symlinks are skipped because fs::permissions follows them and would change what they point
    // to.
    if (!it->is_symlink()) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::remove_all(path_, ec);
}

// The folder and the one-time setup are function statics: the first call creates HOME and changes
// the environment, and later calls only return the path. The folder lives until the process exits.
const fs::path& isolated_home() {
  static TempDir home;
  static bool done = [] {
    setenv("HOME", home.str().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / ".config").c_str(), 1);
    // GIT_CONFIG_NOSYSTEM skips the system-wide configuration, and the unset variables would
    // otherwise steer git toward another configuration, repository, work tree, index or CA bundle.
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    unsetenv("GIT_CONFIG_GLOBAL");
    unsetenv("GIT_DIR");
    unsetenv("GIT_WORK_TREE");
    unsetenv("GIT_INDEX_FILE");
    unsetenv("GIT_SSL_CAINFO");
    unsetenv("GIT_CLIENT_REPO");
    return true;
  }();
  (void)done;
  return home.path();
}

ProcessResult git_result(const fs::path& dir, const std::vector<std::string>& args) {
  isolated_home();
  std::vector<std::string> argv{"git"};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  // Only the working directory is set; the child inherits the process environment that
  // isolated_home has already changed.
  options.cwd = dir.string();
  return run_process(argv, options);
}

std::string git(const fs::path& dir, const std::vector<std::string>& args) {
  auto result = git_result(dir, args);
  if (result.exit_status != 0) {
    std::ostringstream msg;
    msg << "git";
    for (const auto& a : args) msg << ' ' << a;
    // The message lists the arguments, git's exit status and its stderr; stdout is left out.
    msg << " failed (" << result.exit_status << "): " << result.err;
    throw std::runtime_error(msg.str());
  }
  return result.out;
}

// owned_ is declared before dir_, so it is built first and dir_ can take its path; "-b main" names
// the first branch regardless of any init.defaultBranch setting.
TempRepo::TempRepo() : owned_(std::make_unique<TempDir>()), dir_(owned_->path()) {
  isolated_home();
  git({"init", "-q", "-b", "main"});
  git({"config", "user.name", "Test User"});
  git({"config", "user.email", "test@example.com"});
}

// Wrapping an existing folder owns nothing: owned_ stays null and the folder outlives this object.
TempRepo::TempRepo(const fs::path& existing_dir) : dir_(existing_dir) {
  isolated_home();
}

void TempRepo::write(const std::string& rel, const std::string& content) const {
  fs::path p = dir_ / rel;
  // Missing parent folders are created; the file is truncated, and a failed open or write throws.
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string TempRepo::read(const std::string& rel) const {
  // A missing file reads as an empty string.
  std::ifstream in(dir_ / rel, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void TempRepo::remove(const std::string& rel) const {
  // fs::remove does not throw when the file is already absent, only on other failures.
  fs::remove(dir_ / rel);
}

std::string TempRepo::git(const std::vector<std::string>& args) const {
  return testing::git(dir_, args);
}

std::string TempRepo::commit_file(const std::string& rel, const std::string& content,
                                  const std::string& message) const {
  write(rel, content);
  // "--" keeps a path that starts with a dash from being read as an option.
  git({"add", "--", rel});
  git({"commit", "-q", "-m", message});
  return head_id();
}

std::string TempRepo::head_id() const {
  auto out = git({"rev-parse", "HEAD"});
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string numbered_lines(int count, std::initializer_list<int> changed) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    bool mark = false;
    for (int c : changed) mark = mark || c == i;
    text += "line " + std::to_string(i) + (mark ? " changed" : "") + "\n";
  }
  return text;
}

}  // namespace git_client::testing
