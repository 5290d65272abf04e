#pragma once

#include <git2.h>

#include "common/git_handles.hpp"

namespace git_client {

using BlobPtr = GitHandle<git_blob, git_blob_free>;

// A delta's patch with whatever its lines point into.
struct DeltaPatch {
  PatchPtr patch;  // null when the delta has no patch (as git_patch_from_diff may give)
  BlobPtr old_blob;
  BlobPtr new_blob;
};

// Whether a side of the delta is a present regular file of zero bytes. libgit2 1.5 frees its
// shared empty buffer, aborting the process, when it reads such a file from the working tree
// through a content filter (text, eol, core.autocrlf, a filter driver) to make a patch.
bool has_empty_file_side(const git_diff_delta& delta);

// The patch of delta `index` of `diff`, as git_patch_from_diff makes it. A delta with an empty
// side is made, with three lines of context, from the other side's blob and an empty buffer, so
// the library reads no working-tree file for it; its header keeps the delta's modes. Returns
// libgit2's code.
int patch_of_delta(DeltaPatch& out, git_repository* repo, git_diff* diff, size_t index);

}  // namespace git_client
