#pragma once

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

}  // namespace git_client
