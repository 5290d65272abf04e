#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace git_client {

// How many opened repositories the store remembers.
inline constexpr std::size_t RECENT_REPOSITORIES_LIMIT = 10;
// A remembered path longer than this is not a path any folder can have: it is dropped.
inline constexpr std::size_t RECENT_PATH_LIMIT = 4096;

// The work-tree roots of the repositories opened last, most recent first, from the
// "recent_repositories" array of the store's root document. Lenient and bounded: anything but a
// non-empty absolute path of at most RECENT_PATH_LIMIT bytes is skipped, repeats are dropped
// and at most RECENT_REPOSITORIES_LIMIT are read.
std::vector<std::string> read_recent_repositories(const nlohmann::json& document);

// Writes `roots` (cleaned as on reading) as the document's "recent_repositories" array.
void write_recent_repositories(nlohmann::json& document, const std::vector<std::string>& roots);

// The list after opening the repository whose work-tree root is `root`: it moves to the front,
// its earlier mention goes, the oldest beyond the limit fall off.
std::vector<std::string> with_recent_repository(const std::vector<std::string>& roots,
                                                const std::string& root);

// A remembered repository as the chooser lists it: missing when its work tree has no ".git"
// any more (moved, deleted, unmounted); a missing one cannot be opened from the list.
struct RecentRepository {
  std::string root;
  bool missing = false;
};
std::vector<RecentRepository> recent_repositories_on_disk(const std::vector<std::string>& roots);

}  // namespace git_client
