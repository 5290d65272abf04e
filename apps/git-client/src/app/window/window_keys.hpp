#pragma once

#include <cstddef>
#include <optional>

#include "diff/diff_model.hpp"
#include "varo_ui/event.hpp"

namespace git_client {

class GitClientApp;

// The keys of the Changes screen. Keys typed into a text box never reach these, except the ones
// that leave the box (Tab, Escape) and Ctrl+Enter, which commits from anywhere on the screen.
namespace main_window::keys {

// Handles a key pressed with no text box focused; returns whether it was one of the screen's.
// Space or Enter stages or unstages the selected file, "s" stages and "u" unstages the current
// hunk, "n" and "p" move the current hunk, Tab and Shift+Tab move between the file list, the
// diff and the commit box, "c" focuses the commit box, Ctrl+Enter commits.
bool changes_key(GitClientApp& app, const varo_ui::KeyPressed& key);

// Handles a key pressed in the commit box: Tab and Shift+Tab leave it for the file list or the
// diff. Returns whether the key was used.
bool commit_box_key(GitClientApp& app, const varo_ui::KeyPressed& key);

// Ctrl+Enter (or Ctrl+Return on the keypad) on the Changes screen.
bool is_commit_shortcut(const varo_ui::KeyPressed& key);

// The hunk "s" and "u" act on in the selected file's diff: the one "n" or "p" moved to while
// the diff has not scrolled since, else the one at the top of the visible area. Absent for a
// diff without hunks.
std::optional<std::size_t> current_hunk(const GitClientApp& app);

// The rows the selected diff `model` takes as last drawn: its lines, its split rows, or its
// wrapped rows.
std::size_t diff_row_count(const GitClientApp& app, const DiffModel& model);

}  // namespace main_window::keys
}  // namespace git_client
