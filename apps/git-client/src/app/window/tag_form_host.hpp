#pragma once

// The tag form inside the application window, hosted as the other overlays are (TAG_FORM_HOST):
// "Tag…" on History's selected commit opens it; it creates the tag the user asked for, or says in
// the form why not.
namespace git_client {

class GitClientApp;

namespace tag_form_host {

// Opens the form for the commit selected in History; nothing when none is.
void open_for_selected_commit(GitClientApp& app);

}  // namespace tag_form_host
}  // namespace git_client
