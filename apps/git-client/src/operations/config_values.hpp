#pragma once

#include <optional>
#include <string>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client::operations_detail {

// Settings read from a snapshot of the repository's configuration (all levels, as git reads
// them). Nothing when the key is not set; a failure when it is set but cannot be read.
Result<std::optional<std::string>> config_text(git_repository* repo, const char* key);
// A path setting with a leading "~/" expanded, as git expands it.
Result<std::optional<std::string>> config_path(git_repository* repo, const char* key);
// A boolean setting, or `otherwise` when it is not set.
Result<bool> config_flag(git_repository* repo, const char* key, bool otherwise);

}  // namespace git_client::operations_detail
