#pragma once

#include <string>

#include "common/error.hpp"

namespace git_client {

// Creates refs/tags/{name} on `target` (a full or abbreviated commit id, or any revision
// libgit2 resolves). A blank `message` makes a lightweight tag, pointing at the commit itself;
// any other message makes an annotated tag object signed by the configured identity, with the
// message cleaned up as `git tag -m` cleans it (comment lines go). An existing tag is never moved.
Status create_tag(const std::string& repo_path, const std::string& name, const std::string& target,
                  const std::string& message);
// Whether `name` may name a tag: not blank and a valid ref name under refs/tags/. The error
// says why not, as create_tag would.
Status check_tag_name(const std::string& name);
// Deletes refs/tags/{name} (an annotated tag's object stays until git gc drops it).
Status delete_tag(const std::string& repo_path, const std::string& name);

}  // namespace git_client
