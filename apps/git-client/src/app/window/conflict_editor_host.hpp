#pragma once

#include <cstddef>

// The editor of one conflict's result inside the application window, hosted as the other
// overlays are (CONFLICT_EDITOR_HOST): "Edit…" on a conflict of the three-way view opens it with
// both sides, ours then theirs; "Use this result" writes it into the file in the conflict's place.
namespace git_client {

class GitClientApp;

namespace conflict_editor_host {

// Opens the editor for conflict `conflict` of the selected conflicted file; nothing when that
// conflict is not shown.
void open_for_conflict(GitClientApp& app, std::size_t conflict);

}  // namespace conflict_editor_host
}  // namespace git_client
