#include "repository/shallow_boundary.hpp"

#include <algorithm>
#include <fstream>
#include <string>

namespace git_client {
namespace {

bool before(const git_oid& a, const git_oid& b) {
  return git_oid_cmp(&a, &b) < 0;
}

}  // namespace

ShallowBoundary ShallowBoundary::read(git_repository* repo) {
  ShallowBoundary boundary;
  // The file sits in the common folder, which linked worktrees share; the library looks for it
  // in a worktree's own folder only.
  std::ifstream file(std::string(git_repository_commondir(repo)) + "shallow");
  std::string line;
  while (std::getline(file, line)) {
    git_oid id;
    if (line.size() == GIT_OID_HEXSZ && git_oid_fromstrn(&id, line.data(), line.size()) == 0) {
      boundary.commits_.push_back(id);
    }
  }
  std::sort(boundary.commits_.begin(), boundary.commits_.end(), before);
  return boundary;
}

bool ShallowBoundary::contains(const git_oid& id) const {
  return std::binary_search(commits_.begin(), commits_.end(), id, before);
}

}  // namespace git_client
