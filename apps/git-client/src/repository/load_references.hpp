#pragma once

#include <git2.h>

#include "repository/load_memory.hpp"
#include "repository/reference_listing.hpp"
#include "repository/snapshot.hpp"

// The branches, tags, stashes and remotes a load reads into its snapshot. What cannot be read
// is added to the snapshot's problems; the rest is still read.
namespace git_client {

// Every branch from the listing, local and remote in the library's order, with upstreams and
// their distances: a distance counted before is taken from `known`; every distance used is
// kept in `used`.
void read_branches(git_repository* repo, const ReferenceListing& refs, RepoSnapshot& s,
                   const AheadBehindCounts* known, AheadBehindCounts& used);

// Every tag, in version order; a tag whose reference still names the object it named before is
// taken from `known` (tag objects never change). What was read is kept in `seen`.
void read_tags(git_repository* repo, const ReferenceListing& listing, RepoSnapshot& s,
               const TagsRead* known, TagsRead& seen);

void read_stashes(git_repository* repo, RepoSnapshot& s);

// The remotes with their addresses, any password in them masked.
void read_remotes(git_repository* repo, RepoSnapshot& s);

}  // namespace git_client
