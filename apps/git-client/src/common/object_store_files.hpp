#pragma once

#include <string>

#include "common/error.hpp"

namespace git_client {

// libgit2 opens object and pack files with a blocking open(): a FIFO or device planted where an
// object should be would hold the reader forever, with no way to interrupt it. Fails, with a
// sentence, when anything under the object folders `objects_dir`/XX/ or `objects_dir`/pack/ is
// neither a regular file nor a link to one, there or in the object folders it borrows from
// (info/alternates).
Status check_object_store_files(const std::string& objects_dir);

}  // namespace git_client
