#include "operations/conflict_sides.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/repository_open.hpp"
#include "operations/operation_support.hpp"

namespace git_client {

using namespace operations_detail;

Result<std::string> take_conflict_side(const std::string& repo_path, const std::string& path,
                                       ConflictSide side) {
  if (auto ok = check_tree_path(path); !ok) return fail(ok.error());
  auto repo = open_repository(repo_path);
  if (!repo) return fail(repo.error());
  git_repository* r = repo->get();
  if (auto ok = check_writable_tree_path(r, path, "take a side of"); !ok) return fail(ok.error());
  git_index* raw_index = nullptr;
  if (int rc = git_repository_index(&raw_index, r); rc < 0) return fail_git("index", rc);
  IndexPtr index(raw_index);
  if (int rc = git_index_read(index.get(), 1); rc < 0) return fail_git("index", rc);
  const git_index_entry* ancestor = nullptr;
  const git_index_entry* ours = nullptr;
  const git_index_entry* theirs = nullptr;
  if (int rc = git_index_conflict_get(&ancestor, &ours, &theirs, index.get(), path.c_str());
      rc < 0) {
    git_error_clear();
    return fail_told(Error("no conflict at " + path), path + " has no conflict");
  }
  const bool take_ours = side == ConflictSide::Ours;
  const git_index_entry* chosen = take_ours ? ours : theirs;
  const std::string side_name = take_ours ? "ours" : "theirs";
  if (chosen == nullptr) {
    const auto file = workdir_file(r, path);
    if (file && ::unlink(file->c_str()) != 0 && errno != ENOENT) {
      return fail("remove " + path + ": " + std::strerror(errno));
    }
    return path + " removed, as " + side_name + " deleted it; mark it resolved to record that";
  }
  git_checkout_options options;
  git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION);
  options.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_DONT_UPDATE_INDEX |
                              GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH |
                              (take_ours ? GIT_CHECKOUT_USE_OURS : GIT_CHECKOUT_USE_THEIRS);
  char* paths[] = {const_cast<char*>(path.c_str())};
  options.paths = {paths, 1};
  if (int rc = git_checkout_index(r, index.get(), &options); rc < 0) {
    return fail_git("take " + side_name + " for " + path, rc);
  }
  return path + " now holds " + side_name;
}

}  // namespace git_client
