#pragma once

#include <optional>
#include <string>

#include "diff/diff_model.hpp"
#include "repository/snapshot.hpp"
#include "views/window_state_types.hpp"

namespace git_client {

class GitClientApp;

namespace main_window {

// "Changes", "History", "Branches & Remotes".
const char* screen_tab_title(Screen screen);

struct StatusLine {
  std::string text;
  bool is_error = false;  // the status message, drawn in the status-deleted colour
  bool is_news = false;   // a message of what went right, drawn in the status-added colour
};
// The running text while a remote job exists, else the status message, else the count of
// pending changes.
StatusLine status_line(const GitClientApp& app);
std::string pending_changes_text(std::size_t count);

struct SelectedFile {
  ChangeArea area = ChangeArea::Staged;
  std::size_t index = 0;
  const ChangedFile* file = nullptr;
  const DiffModel* diff = nullptr;
};
// The selected change with its diff, if the selection points at a file.
SelectedFile selected_file(const GitClientApp& app);
// Whether the diff header offers "Discard file": an unstaged or untracked file of a real
// repository.
bool discard_file_offered(const GitClientApp& app);
// The diff header's discard button: an untracked file is deleted, so it says so; armed, it asks.
const char* discard_file_label(ChangeArea area, bool armed);

}  // namespace main_window
}  // namespace git_client
