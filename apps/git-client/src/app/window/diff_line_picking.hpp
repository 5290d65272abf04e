#pragma once

#include <cstddef>
#include <optional>

#include "diff/line_selection.hpp"
#include "varo_ui/event.hpp"
#include "varo_ui/geometry.hpp"

namespace git_client {

class GitClientApp;

// Picking lines of the shown diff with the pointer, in either layout.
namespace main_window::line_picking {

// A press in the diff view: a line alone, Shift extends from the last line pressed, Ctrl adds or
// takes away one. True when the press landed on a line of the diff.
bool press(GitClientApp& app, varo_ui::Point p, const varo_ui::Modifiers& modifiers);
// The pointer moved while held since a press on a line: the range follows it.
void drag(GitClientApp& app, varo_ui::Point p);
void release(GitClientApp& app);
// The picked lines of `hunk` of the selected file's diff; nothing when none is picked there.
std::optional<LineSelection> picked_lines(GitClientApp& app, std::size_t hunk);

}  // namespace main_window::line_picking
}  // namespace git_client
