#pragma once

#include <git2.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/git_handles.hpp"
#include "repository/snapshot.hpp"

namespace git_client {

// Files above kLargestDiffedFile are left unread: the library takes them as binary, and the
// models made from such a diff say how large they are. Every diff whose patch texts become
// models is made with this limit.
void limit_diffed_file_size(git_diff_options& options);

// Renders `diff` as one patch text per file, parses each, stores the models under
// (path, staged) and attaches the line counts to the matching change entries.
void collect_file_diffs(git_repository* repo, git_diff* diff, bool staged, RepoSnapshot& snapshot);

// The loaders below return 0, or the libgit2 code of the first failure (what could be read is
// stored all the same).

// The two halves of collect_file_diffs, for a load that reads the change lists and the diffs
// side by side: models first, counts once the lists exist.
int collect_file_models(git_repository* repo, git_diff* diff, bool staged, RepoSnapshot& snapshot);
void attach_diff_counts(RepoSnapshot& snapshot);

// For a diff made with type changes shown: the deltas whose patch text is the plain diff's for
// that file (all but untracked files, which have none, and type changes, which the plain diffs
// show as a removal and an addition), and the raw paths of the type changes (read those with the
// `only_paths` of the loaders below).
std::vector<size_t> deltas_with_own_patch(git_diff* diff);
std::vector<std::string> type_changed_paths(git_diff* diff);

// As collect_file_models for the given deltas of `diff` only.
int collect_file_models_of(git_repository* repo, git_diff* diff,
                           std::span<const size_t> delta_indices, bool staged,
                           RepoSnapshot& snapshot);

// Index-to-working-tree diff (untracked files listed, without content), 3 lines of context.
// Stores the models only; the counts follow with attach_diff_counts.
//
// `only_paths`, when given, are the exact paths that a status pass found changed in the working
// tree: every file with patch text is among them, so the diff visits just those files instead of
// walking the whole working tree a second time.
//
// `index`, when given, is read as it is instead of the repository's own (which is re-read from
// disk when it changed there).
int load_working_tree_diffs(git_repository* repo, RepoSnapshot& snapshot,
                            const std::vector<std::string>* only_paths = nullptr,
                            git_index* index = nullptr);
// A file larger than this shows as binary among the untracked files' contents.
inline constexpr int64_t UNTRACKED_CONTENT_MAX_BYTES = 1 << 20;

// The contents of the untracked files at `paths` (raw, exact) as patches of added lines, 3
// lines of context, stored as the working-tree models; the counts follow with
// attach_diff_counts. `index`, when given, is read instead of the repository's own.
int load_untracked_diffs(git_repository* repo, RepoSnapshot& snapshot,
                         const std::vector<std::string>& paths, git_index* index = nullptr);

// HEAD's tree as the status list finds it: no HEAD, an unborn branch or a missing tree leave
// `out` empty and count as an empty tree (0); other failures return their libgit2 code.
int read_head_tree(git_repository* repo, TreePtr& out);

// HEAD-tree-to-index diff, 3 lines of context; without a HEAD tree every entry is added.
// Stores the models only; the counts follow with attach_diff_counts. `only_paths` limits it to
// those exact paths; `index`, when given, is read instead of the repository's own.
int load_staged_diffs(git_repository* repo, RepoSnapshot& snapshot,
                      const std::vector<std::string>* only_paths = nullptr,
                      git_index* index = nullptr);

}  // namespace git_client
