#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "repository/snapshot.hpp"
#include "views/window_state_types.hpp"
#include "workers/local_change.hpp"

namespace git_client {

// The listed file a change acts on: the list it is in, its place there, its name's bytes.
struct ActedOnFile {
  ChangeArea area = ChangeArea::Unstaged;
  std::size_t index = 0;
  std::string path;
  bool operator==(const ActedOnFile&) const = default;
};

// The file `change` acts on as `shown` lists it; nothing for changes of no single listed file.
std::optional<ActedOnFile> acted_on_file(const RepoSnapshot& shown, const LocalChange& change);

// Where the selection stays once the change shows: on the file while its list still holds it
// (a hunk staged out of several), else on the file that took its place in that list, or the one
// before it at the end. A list left empty selects nothing rather than a file of another list,
// whose buttons would do the opposite under the pointer.
std::optional<SelectedChange> selection_after_change(const RepoSnapshot& now,
                                                     const ActedOnFile& acted);

}  // namespace git_client
