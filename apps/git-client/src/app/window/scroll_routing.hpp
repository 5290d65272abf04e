#pragma once

#include <optional>

#include "varo_ui/event.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/theme.hpp"
#include "views/window_memory.hpp"

// The window's one scrolling mechanism over its ScrollAreas: drawing records each area, input
// finds the area under the pointer (or the screen's main one for keys) and moves its offset.
namespace git_client {

class GitClientApp;

namespace main_window::scrolling {

double offset_of(const GitClientApp& app, ScrollRegion region);
void set_offset(GitClientApp& app, ScrollRegion region, double offset);

// Records the area drawn this frame, brings its offset within the content and draws its bar.
void drawn(GitClientApp& app, varo_ui::Scene& scene, const varo_ui::Theme& theme,
           ScrollRegion region, const varo_ui::Rect& viewport, double content_height);
// The area of `region` as the last frame drew it.
std::optional<ScrollArea> area_of(const WindowMemory& memory, ScrollRegion region);

// One frame of smooth wheel scrolling; true while some area is still moving.
bool advance(GitClientApp& app);

// Input; each returns whether it took the event.
bool wheel(GitClientApp& app, const varo_ui::WheelScrolled& event);
bool press(GitClientApp& app, varo_ui::Point p);
bool drag(GitClientApp& app, varo_ui::Point p);
bool release(GitClientApp& app);
bool page_key(GitClientApp& app, varo_ui::Key key);

// Moves `region` so that the content span [top, bottom) (screen coordinates as drawn) shows;
// when it moved, the next frame looks again.
void reveal(GitClientApp& app, ScrollRegion region, double top, double bottom);

}  // namespace main_window::scrolling
}  // namespace git_client
