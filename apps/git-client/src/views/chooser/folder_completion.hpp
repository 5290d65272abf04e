#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace git_client {

// At most this many folders are offered, so that a huge folder costs no more than a screenful.
inline constexpr std::size_t FOLDER_COMPLETION_LIMIT = 200;

// The folders a typed path can continue into: the sub-folders of the part before the last "/"
// (the current directory when there is none; a leading "~/" is the home folder) whose names
// start with the part after it. Hidden folders only when that part starts with ".".
struct FolderCompletion {
  // Each folder as the field would hold it: the typed folder part, the name, "/". Sorted.
  std::vector<std::string> folders;
  // What Tab puts in the field: the longest text every folder starts with (the typed text
  // when nothing matches).
  std::string common;
};

FolderCompletion complete_folder(std::string_view typed);

// The folder a typed path names on disk: a leading "~/" is the home folder.
std::string typed_path_on_disk(std::string_view typed);

}  // namespace git_client
