#pragma once

// The to-do editor of an interactive rebase inside the application window, hosted as the other
// overlays are (REBASE_EDITOR_HOST): "Rebase from here…" on History's selected commit opens it
// with that commit and the ones after it on the current branch; it starts the rebase as edited.
namespace git_client {

class GitClientApp;

namespace rebase_editor_host {

// Opens the editor for the commit selected in History; says in the status line why not when
// that commit cannot be rebased (the first commit, one off the current branch).
void open_for_selected_commit(GitClientApp& app);

}  // namespace rebase_editor_host
}  // namespace git_client
