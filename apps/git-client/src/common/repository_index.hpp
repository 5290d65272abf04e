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

// The repository's index (a reference of the caller's own), as the repository's calls use it.
// Operations read an index with a skipped checksum through LockedIndex's copy; a load cannot
// make such a copy the repository's own without libgit2 losing track of it, so it fails with
// SKIPPED_CHECKSUM_SENTENCE instead of showing lists read without the index.
Result<IndexPtr> repository_index(git_repository* repo);

}  // namespace git_client
