#pragma once

#include <map>
#include <string>

#include "testing/temp_repo.hpp"

namespace git_client::testing {

// Everything an operation could change by mistake, captured byte for byte: the working tree
// (without .git), the index file, every reference with HEAD, the stash log and the set of
// commits reachable from any reference.
struct RepoState {
  std::map<std::string, std::string> files;
  std::string index;
  std::string refs;
  std::string head;
  std::string stash_log;
  std::string reachable;
  bool operator==(const RepoState&) const = default;
};

RepoState capture_state(const TempRepo& repo);

// The working tree's files (without .git) and the index file, byte for byte.
struct TreeAndIndex {
  std::map<std::string, std::string> files;
  std::string index;
  bool operator==(const TreeAndIndex&) const = default;
};
TreeAndIndex capture_tree_and_index(const TempRepo& repo);

std::string read_file(const std::filesystem::path& path);

}  // namespace git_client::testing
