#pragma once

#include <cstddef>
#include <string>

#include "common/error.hpp"

namespace git_client {

enum class ConflictSide { Ours, Theirs };

// `git checkout --ours/--theirs PATH`: the conflicted file's work-tree content becomes that side's
// (stage 2 or 3, through the checkout filters, with its mode); the conflict stays in the index
// until the file is marked resolved. Where that side deleted the file, the file is removed, so
// that marking it resolved records the deletion. The sentence of what happened.
Result<std::string> take_conflict_side(const std::string& repo_path, const std::string& path,
                                       ConflictSide side);

// What replaces one conflict: one side's lines, both in either order, or lines the user wrote.
enum class ConflictTake { Ours, Theirs, OursThenTheirs, TheirsThenOurs, Written };

// Settles the conflict at `block` (0 for the file's first) of the conflicted file at `path`, in
// its working-tree text: the block's markers and lines give way to the side or sides taken; the
// other conflicts and the index stay as they are. `written` is the result for ConflictTake::Written
// (its last line ended where the file goes on or the sides ended theirs). The sentence of what
// happened.
Result<std::string> take_conflict_hunk(const std::string& repo_path, const std::string& path,
                                       std::size_t block, ConflictTake take,
                                       const std::string& written = {});

}  // namespace git_client
