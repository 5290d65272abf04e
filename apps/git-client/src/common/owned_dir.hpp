#pragma once

#include <dirent.h>

#include <memory>

namespace git_client {

// A folder listing closed with its owner.
struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

}  // namespace git_client
