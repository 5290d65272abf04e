#pragma once

#include <git2.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/error.hpp"

namespace git_client {

// One reference as the library lists it.
struct ListedReference {
  std::string name;               // full name, as stored
  std::string shorthand;          // as git_reference_shorthand gives it
  std::optional<git_oid> target;  // none for a symbolic reference
};

// Every reference of a repository, read once: the labels, the branch list and the tag list of a
// load all come from one listing, so no reference file is read more than once per load.
struct ReferenceListing {
  std::vector<ListedReference> refs;                // in the order the library lists them
  std::optional<Error> open_error;                  // why the list could not be begun
  std::vector<Error> failures;                      // why entries could not be read
  std::unordered_map<std::string, size_t> by_name;  // index in `refs` of each full name
  const ListedReference* find(const std::string& name) const;
};

ReferenceListing list_references(git_repository* repo);

}  // namespace git_client
