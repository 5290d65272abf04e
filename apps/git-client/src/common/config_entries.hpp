#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/git_handles.hpp"

namespace git_client {

struct ConfigEntryText {
  std::string name;  // as git normalises it: section and key lowercase, subsection as written
  std::string value;
  bool operator==(const ConfigEntryText&) const = default;
};

// The entries of `config` whose names start with `prefix`, in the order git reads them.
// libgit2 1.5 matches its patterns (glob iterators, git_config_foreach_match, git_remote_list)
// with match data it does not free when an entry does not match: tens of kilobytes lost per
// entry on every call. Nothing here goes through those patterns.
Result<std::vector<ConfigEntryText>> config_entries_starting(git_config* config,
                                                             std::string_view prefix);

// The remotes the repository's configuration names (those with a url or pushurl), sorted,
// each once: what git_remote_list answers, without its loss.
Result<std::vector<std::string>> configured_remote_names(git_repository* repo);

struct ConfiguredRemote {
  std::string name;
  std::string url;  // after url.<base>.insteadOf, as git_remote_url gives it; empty without one
  bool operator==(const ConfiguredRemote&) const = default;
};
// The remotes with their fetch URLs, read as configured_remote_names reads them: what a
// git_remote_lookup of each would give, which loses as much.
Result<std::vector<ConfiguredRemote>> configured_remotes(git_repository* repo);

// The upstream of the local branch `branch` (a full name) as git_branch_upstream_name names it:
// branch.<name>.merge through the fetch refspecs of branch.<name>.remote ("." for a local
// branch). Nothing when the settings name none. Read without a remote lookup, which loses as
// much as git_remote_list.
Result<std::optional<std::string>> configured_upstream(git_repository* repo,
                                                       const std::string& branch);

}  // namespace git_client
