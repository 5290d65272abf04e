#pragma once

#include <string>
#include <string_view>

#include "repository/snapshot.hpp"
#include "settings/view_settings.hpp"
#include "varo_actions/resource.hpp"

namespace git_client {

inline constexpr std::string_view REPO_RESOURCE_KIND = "git_client.repo";
inline constexpr std::string_view COLLECTION_RESOURCE_KIND = "git_client.collection";

// The repository and everything in its snapshot as resources of the action framework, each with
// the actions that apply to it. Fixed actions carry their operation encoded once, here; an
// operation that cannot be encoded (a path that is not UTF-8) leaves its action out. The three
// parameterized actions of the root (commit, create branch, save stash) carry a builder reading
// the parameter "value".
//
// `location` is the repository's path (the sample repository has none and passes its nominal
// working directory); `settings` are the view settings in the store, which pick the toggle
// labels and the values the toggles set.
varo_actions::resource::Resource build_resource_tree(const RepoSnapshot& snapshot,
                                                     const ViewSettings& settings,
                                                     std::string_view location);

// The root's identifier: "git_client.repo:" and a stable key of the location.
std::string repository_resource_id(std::string_view location);

}  // namespace git_client
