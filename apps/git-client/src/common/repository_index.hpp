#pragma once

#include <string>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client {

// Whether the index file at `path` ends in an all-zero checksum. git writes it so when
// index.skipHash is set (feature.manyFiles turns it on since git 2.40) and reads it without
// checking; libgit2 1.5 compares it and refuses the file.
bool index_checksum_skipped(const std::string& path);

// Writes the real checksum over the zero one at the end of the index file at `path`, which must
// be a private copy: the index's entries are unchanged, so git and libgit2 read the same.
Status restore_index_checksum(const std::string& path);

// What to do about an index written with index.skipHash, which the load cannot read.
inline constexpr const char* SKIPPED_CHECKSUM_SENTENCE =
    "The index was written without its checksum (index.skipHash, which feature.manyFiles turns "
    "on), and this version cannot read it: run `git -c index.skipHash=false update-index "
    "--force-write-index` in the repository, then open it again";

// What to do about an index split in two files (core.splitIndex) or kept sparse (index.sparse):
// libgit2 1.5 refuses both of these extensions.
inline constexpr const char* SPLIT_INDEX_SENTENCE =
    "The index is split in two files (core.splitIndex), and this version cannot read it: run "
    "`git update-index --no-split-index` in the repository, then open it again";
inline constexpr const char* SPARSE_INDEX_SENTENCE =
    "The index is sparse (index.sparse), and this version cannot read it: run `git "
    "sparse-checkout reapply --no-sparse-index` in the repository, then open it again";

// The repository's index (a reference of the caller's own), as the repository's calls use it.
// Operations read an index with a skipped checksum through LockedIndex's copy; a load cannot
// make such a copy the repository's own without libgit2 losing track of it, so it fails with
// SKIPPED_CHECKSUM_SENTENCE instead of showing lists read without the index. A split or sparse
// index fails with the sentence that says how to write it whole.
Result<IndexPtr> repository_index(git_repository* repo);

}  // namespace git_client
