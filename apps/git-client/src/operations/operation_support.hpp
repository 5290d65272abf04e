#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/checkout_watch.hpp"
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

// The commit HEAD resolves to, or nothing when HEAD names a branch with no commits yet. Fails
// when HEAD exists but cannot be read (a missing or damaged commit object, a broken reference):
// treating that as "no commits yet" would empty the index or start a second history.
Result<CommitPtr> read_head_commit(git_repository* repo);

// The commit `spec` names ("HEAD", "topic~1", an id), peeled through tags; "No commit SPEC"
// when there is none.
Result<CommitPtr> commit_named(git_repository* repo, const std::string& spec);

// The sentence for an index another process holds locked.
inline constexpr const char* INDEX_LOCKED_SENTENCE =
    "Another git process is running (index.lock exists); try again when it has finished";

// The sentence for a repository whose HEAD cannot be read.
inline constexpr const char* HEAD_UNREADABLE_SENTENCE =
    "The repository is damaged: HEAD's commit cannot be read; nothing was changed";

// Refuses a path that passes through a symbolic link before reaching the working-tree file,
// for operations that write or delete that file, with a sentence naming the link.
Status check_writable_tree_path(git_repository* repo, const std::string& path,
                                const std::string& action);

// Refuses a submodule: its changes live in its own repository (a checked-out commit, its own
// work tree), which a discard here would neither restore nor may touch without asking.
Status refuse_submodule_discard(git_repository* repo, const std::string& path);

// Writes `bytes` beside `file` and renames it over, with `mode` (a git file mode: a file, an
// executable or a link whose target is `bytes`): a link at `file` is replaced, not followed, and
// a reader never sees half the file.
Status replace_file(const std::string& file, const std::string& bytes, std::uint32_t mode);

}  // namespace git_client::operations_detail
