#pragma once

#include <git2.h>

#include <vector>

namespace git_client {

// The commits of a shallow clone whose parents were never fetched, as listed in the `shallow`
// file of the common folder. History treats them as having no parents, as git does: their
// parents' objects are absent, so a walk must stop there instead of failing on them.
class ShallowBoundary {
 public:
  // Empty for a complete repository, and when the file cannot be read.
  static ShallowBoundary read(git_repository* repo);

  bool empty() const { return commits_.empty(); }
  bool contains(const git_oid& id) const;

 private:
  std::vector<git_oid> commits_;  // sorted
};

}  // namespace git_client
