#pragma once

#include <git2.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "diff/diff_model.hpp"
#include "repository/snapshot.hpp"

namespace git_client {

// What one commit changed: its files against its first parent (a root commit against the empty
// tree), each with its parsed diff.
struct CommitChanges {
  std::string commit_id;
  // The first parent the files are compared with; absent for a root commit.
  std::optional<std::string> base_id;
  // The commit has more than one parent: only the first is compared with.
  bool is_merge = false;
  // In the order the diff lists them, with their line counts; renames found as the status list
  // finds them.
  std::vector<ChangedFile> files;
  std::map<std::string, DiffModel> diffs;  // by the file's (new) path

  const DiffModel* find_diff(const std::string& path) const;
};

// Reads the changes of the commit `commit_id` (full hexadecimal id) in `repo`.
Result<CommitChanges> read_commit_changes(git_repository* repo, const std::string& commit_id);
// The same for the repository at `path`, opened for this read alone.
Result<CommitChanges> read_commit_changes(const std::string& path, const std::string& commit_id);

}  // namespace git_client
