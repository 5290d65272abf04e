#pragma once

#include <optional>
#include <string>

#include "common/error.hpp"

namespace git_client {

// A listed change moved as one, by the bytes of its names. A rename (`old_path` set) is two
// paths in the index and the working tree, and each move acts on both: staging records the new
// name and the old name's removal, unstaging restores both index entries as HEAD has them, and
// discarding brings the old name back and removes the new one.
Status stage_change(const std::string& repo_path, const std::string& path,
                    const std::optional<std::string>& old_path);
Status unstage_change(const std::string& repo_path, const std::string& path,
                      const std::optional<std::string>& old_path);
Status discard_change(const std::string& repo_path, const std::string& path,
                      const std::optional<std::string>& old_path);

}  // namespace git_client
