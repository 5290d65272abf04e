#include "common/repository_open.hpp"

#include "common/content_filters.hpp"

namespace git_client {

Result<RepositoryPtr> open_repository(const std::string& path) {
  ensure_libgit2();
  const std::string context = "no git repository at or above " + path;
  if (content_filters_registration() < 0) {
    // Without them a configured filter driver would be skipped and raw content staged.
    return fail(Error::wrap(context, Error("content filters could not be set up")));
  }
  GitBuf found;
  if (int rc = git_repository_discover(found.get(), path.c_str(), 1, nullptr); rc < 0) {
    return fail_git(context, rc);
  }
  git_repository* raw = nullptr;
  if (int rc = git_repository_open(&raw, found.get()->ptr); rc < 0) return fail_git(context, rc);
  return RepositoryPtr(raw);
}

}  // namespace git_client
