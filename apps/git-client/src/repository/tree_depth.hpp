#pragma once

#include <git2.h>

#include <cstdint>

#include "common/error.hpp"

namespace git_client {

// git refuses trees whose folders nest deeper than core.maxTreeDepth, 2048 unless set. libgit2
// walks such a tree with a path per level, in time and memory that grow with the square of
// the depth: a packed million-level tree takes gigabytes. Every tree is measured before it is
// diffed, and refused past the limit.
inline constexpr std::uint32_t DEFAULT_MAX_TREE_DEPTH = 2048;

// Fails, with a sentence, when the tree `tree` holds folders nested deeper than the
// repository's limit. Depths are remembered by tree id on the calling thread, so a tree shared
// between loads or commits is read once.
Status check_tree_depth(git_repository* repo, const git_oid& tree, const char* whose);

// The same for the tree HEAD points at; nothing to check without a commit.
Status check_head_tree_depth(git_repository* repo);

}  // namespace git_client
