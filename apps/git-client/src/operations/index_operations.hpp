#pragma once

#include <string>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client {

// Whole-file moves between the working tree, the index and nothing. Each call opens and releases
// its own repository handle; `repo_path` is the working-tree root or any folder below it, `path`
// a file relative to the root, exactly as the snapshot lists it (never a pattern).

// Adds the file to the index, or records its deletion when it is gone from disk.
Status stage_file(const std::string& repo_path, const std::string& path);
// Puts the HEAD version of the file back into the index (removes it when there is no commit).
Status unstage_file(const std::string& repo_path, const std::string& path);
// Stages every change, untracked files and deletions included.
Status stage_all(const std::string& repo_path);
// Resets the index to HEAD (empties it when there is no commit); the working tree is untouched.
Status unstage_all(const std::string& repo_path);
// Deletes an untracked file, or restores a tracked file's working-tree content from the index.
Status discard_file(const std::string& repo_path, const std::string& path);

namespace operations_detail {
// Stages every change into `index` (`git add --all`): changes, untracked files and deletions.
Status add_everything(git_index* index);
}  // namespace operations_detail

}  // namespace git_client
