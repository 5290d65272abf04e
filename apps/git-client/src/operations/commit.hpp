#pragma once

#include <string>

#include "common/error.hpp"

namespace git_client {

// Records the index as a new commit on top of HEAD (moving the branch HEAD names, or HEAD itself
// when detached), with the configured identity as author and committer. The message is stored
// exactly as given. Returns the new commit's 7-character short id.
// The index is read and written under index.lock (refused while another process holds it), and
// HEAD moves only after the commit has been read back from disk.
//
// With a merge in progress the commit's parents are HEAD, then each MERGE_HEAD commit; a
// cherry-pick keeps the picked commit's author. Afterwards the merge, cherry-pick or revert state
// is removed as `git commit` removes it. An index with unresolved conflicts is refused before
// anything is written: "resolve the conflicts in {first three names}[ and N more] first".
Result<std::string> commit(const std::string& repo_path, const std::string& message);
// Stages every change and commits it, as one step under index.lock: when the commit fails, the
// index is left as it was.
Result<std::string> stage_all_and_commit(const std::string& repo_path, const std::string& message);

}  // namespace git_client
