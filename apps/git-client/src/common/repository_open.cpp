#include "common/repository_open.hpp"

namespace git_client {

Result<RepositoryPtr> open_repository(const std::string& path) {
  ensure_libgit2();
  const std::string context = "no git repository at or above " + path;
  GitBuf found;
  if (int rc = git_repository_discover(found.get(), path.c_str(), 1, nullptr); rc < 0) {
    return fail_git(context, rc);
  }
  git_repository* raw = nullptr;
  if (int rc = git_repository_open(&raw, found.get()->ptr); rc < 0) return fail_git(context, rc);
  return RepositoryPtr(raw);
}

}  // namespace git_client
