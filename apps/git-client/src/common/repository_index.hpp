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

// The repository's index (a reference of the caller's own), as the repository's calls use it,
// for a repository whose index nobody has set yet (a handle just opened). An
// index with a skipped checksum is read from a private copy with the real one, since its entries
// are sound; any other failure to read it is returned, never an empty index.
Result<IndexPtr> repository_index(git_repository* repo);

}  // namespace git_client
