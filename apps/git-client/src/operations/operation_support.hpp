#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client::operations_detail {

// libgit2 takes texts as C strings: a NUL byte would silently cut the text and make the call act
// on a different name. `what` names the text in the error ("path", "message", "branch name").
Status reject_nul(std::string_view text, std::string_view what);

// A path as the snapshot lists it: relative to the working-tree root and staying inside it.
Status check_tree_path(const std::string& path);

// Refuses a path whose folders pass through a symbolic link: the file it names lies outside the
// working tree, and reading or deleting it would reach there. `path` passed check_tree_path.
Status check_no_link_on_the_way(git_repository* repo, const std::string& path);

// The file `path` inside the working directory, or nothing for a bare repository. Joined as text,
// never as a file-system path, so that an absolute `path` cannot replace the root.
std::optional<std::string> workdir_file(git_repository* repo, const std::string& path);

// True when something (a file, a folder, even a dangling symbolic link) sits at `file`.
bool exists_on_disk(const std::string& file);

// libgit2 rewrites working-tree files before it takes the index lock, so an index locked by
// another process is only noticed once files have changed. Operations that write both look for
// the lock first. Fails with libgit2's own text for a locked index (class Index, code Locked).
Status ensure_index_unlocked(git_repository* repo);

// The commit HEAD resolves to, or nothing (no commits yet, HEAD missing or not peelable).
CommitPtr head_commit(git_repository* repo);

}  // namespace git_client::operations_detail
