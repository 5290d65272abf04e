/*
 * Turns a path into the working directory of the repository opened there, falling back to the path
 * unchanged when none opens.
 */
#include "app/repository_root.hpp"

#include "common/repository_open.hpp"

namespace git_client {

std::string resolve_repository_root(const std::string& path) {
  auto repo = open_repository(path);
  if (!repo) return path;
  const char* workdir = git_repository_workdir(repo->get());
  if (!workdir) return path;
  std::string root(workdir);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

}  // namespace git_client
