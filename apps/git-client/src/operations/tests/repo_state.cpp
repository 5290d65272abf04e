/*
 * Captures what a repository looks like as plain strings, so a test can compare it before and
 * after an operation. capture_tree_and_index walks the working tree, leaves .git out, and reads
 * the index file. capture_state adds the references, HEAD, the stash log and the reachable
 * commits.
 */
#include "operations/tests/repo_state.hpp"

#include <fstream>
#include <sstream>

namespace git_client::testing {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened reads as an empty string, so a repository without a stash log
  // still captures and compares.
  s << in.rdbuf();
  return s.str();
}

TreeAndIndex capture_tree_and_index(const TempRepo& repo) {
  TreeAndIndex state;
  for (auto it = fs::recursive_directory_iterator(repo.path()); it != fs::end(it); ++it) {
    const auto rel = fs::relative(it->path(), repo.path()).string();
    // Recursion into .git is turned off here so its internals stay out of the file map. Only the
    // index is read from it, below.
    if (rel == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    // Symlinks are recorded by their target, not their content. The "x:" and "f:" prefixes make a
    // change of the executable bit alone show as a difference.
    if (it->is_symlink()) {
      state.files[rel] = "symlink:" + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      const auto perms = fs::status(it->path()).permissions();
      const bool exec = (perms & fs::perms::owner_exec) != fs::perms::none;
      state.files[rel] = (exec ? "x:" : "f:") + read_file(it->path());
    } else if (it->is_directory()) {
      state.files[rel + "/"] = "dir";
    }
  }
  state.index = read_file(repo.path() / ".git" / "index");
  return state;
}

RepoState capture_state(const TempRepo& repo) {
  RepoState state;
  auto tree = capture_tree_and_index(repo);
  state.files = std::move(tree.files);
  state.index = std::move(tree.index);
  state.refs = repo.git({"for-each-ref", "--format=%(refname) %(objectname)"});
  state.head = read_file(repo.path() / ".git" / "HEAD");
  state.stash_log = read_file(repo.path() / ".git" / "logs" / "refs" / "stash");
  state.reachable = git_result(repo.path(), {"rev-list", "--all"}).out;
  return state;
}

}  // namespace git_client::testing
