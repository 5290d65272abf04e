/*
 * Keeps every scrollable area of the window in WindowMemory. Each frame, drawn() appends the
 * region's ScrollArea to scroll_areas, pulling a stale offset back within the content, and draws
 * its bar. Input handlers then hit-test those recorded areas, newest first, and write the offset
 * through set_offset, which maps each region to the app's own scroll field or to a card_scroll
 * slot. Line-based wheel steps store a target in scroll_targets, and advance() eases towards it
 * once per frame. Touchpad, thumb drags, track clicks, page keys and reveal set the offset
 * directly and drop any pending target, so the two never pull against each other. scroll_drag
 * holds a thumb grab from press until release.
 */
#include "app/window/scroll_routing.hpp"

#include <algorithm>

#include "app/git_client_app.hpp"

namespace git_client::main_window::scrolling {
namespace {

// Depends on the card regions following BranchesCard in enum order: BranchesCard gives slot 0, the
// next enumerator slot 1.
std::size_t card_index(ScrollRegion region) {
  return static_cast<std::size_t>(region) - static_cast<std::size_t>(ScrollRegion::BranchesCard);
}

// The navigation pane's lists; the pane may lie over the content on a narrow window.
bool in_pane(ScrollRegion region) {
  return region == ScrollRegion::ChangesList || region == ScrollRegion::History;
}

// The area under `p` that takes the pointer: the last drawn, and on the pane only the pane's.
const std::pair<ScrollRegion, ScrollArea>* area_at(const WindowMemory& memory, varo_ui::Point p,
                                                   bool by_grab_strip) {
  // Over the pane, only the pane's lists are eligible; elsewhere, only the other areas are.
  // Content lying under an overlapping pane therefore never takes the pointer. Iterating in
  // reverse picks the area recorded last, which is the one drawn on top.
  const bool over_pane = memory.pane_drawn && memory.pane.contains(p);
  for (auto it = memory.scroll_areas.rbegin(); it != memory.scroll_areas.rend(); ++it) {
    if (over_pane != in_pane(it->first)) continue;
    const varo_ui::Rect r = by_grab_strip ? it->second.grab_strip() : it->second.viewport;
    if (r.contains(p)) return &*it;
  }
  return nullptr;
}

// Keeps at most one target per region, updating it in place.
void set_target(WindowMemory& memory, ScrollRegion region, double target) {
  for (auto& [r, t] : memory.scroll_targets) {
    if (r == region) {
      t = target;
      return;
    }
  }
  memory.scroll_targets.emplace_back(region, target);
}

void drop_target(WindowMemory& memory, ScrollRegion region) {
  std::erase_if(memory.scroll_targets, [&](const auto& entry) { return entry.first == region; });
}

// Wheel steps accumulate on a pending target rather than the current offset. With offset 0 and
// target 60 still easing, another 60 step aims at 120, not 60.
double current_target(const WindowMemory& memory, ScrollRegion region, double offset) {
  for (const auto& [r, t] : memory.scroll_targets) {
    if (r == region) return t;
  }
  return offset;
}

// The area the page keys move when the pointer is over none: the screen's main one.
ScrollRegion main_region(const GitClientApp& app) {
  switch (app.screen()) {
    case Screen::Changes:
      return ScrollRegion::Diff;
    case Screen::History:
      return ScrollRegion::History;
    case Screen::Branches:
      break;
  }
  return ScrollRegion::BranchesCard;
}

}  // namespace

double offset_of(const GitClientApp& app, ScrollRegion region) {
  switch (region) {
    case ScrollRegion::ChangesList:
      return app.window_memory().changes_scroll;
    case ScrollRegion::Diff:
      return app.diff_scroll();
    case ScrollRegion::History:
      return app.history_scroll();
    case ScrollRegion::CommitDetails:
      return app.details_scroll();
    case ScrollRegion::CommitDiff:
      return app.commit_diff_scroll();
    default:
      return app.window_memory().card_scroll[card_index(region)];
  }
}

void set_offset(GitClientApp& app, ScrollRegion region, double offset) {
  // Only the lower bound is enforced here; the upper one comes from ScrollArea's clamps and from
  // drawn().
  offset = std::max(0.0, offset);
  switch (region) {
    case ScrollRegion::ChangesList:
      app.window_memory().changes_scroll = offset;
      return;
    case ScrollRegion::Diff:
      app.set_diff_scroll(offset);
      return;
    case ScrollRegion::History:
      app.set_history_scroll(offset);
      return;
    case ScrollRegion::CommitDetails:
      app.set_details_scroll(offset);
      return;
    case ScrollRegion::CommitDiff:
      app.set_commit_diff_scroll(offset);
      return;
    default:
      app.window_memory().card_scroll[card_index(region)] = offset;
      return;
  }
}

void drawn(GitClientApp& app, varo_ui::Scene& scene, const varo_ui::Theme& theme,
           ScrollRegion region, const varo_ui::Rect& viewport, double content_height) {
  WindowMemory& memory = app.window_memory();
  ScrollArea area{viewport, content_height, offset_of(app, region)};
  // Content that shrank (another file, a reload) leaves no blank space below it.
  if (area.offset > area.limit()) {
    area.offset = area.limit();
    set_offset(app, region, area.offset);
    memory.scroll_settling = true;
  }
  memory.scroll_areas.emplace_back(region, area);
  const bool dragged = memory.scroll_drag && memory.scroll_drag->region == region;
  // The bar shows as active while its thumb is held or while the pointer is on its grab strip.
  draw_scrollbar(scene, theme, area, dragged || area.grab_strip().contains(memory.pointer));
}

std::optional<ScrollArea> area_of(const WindowMemory& memory, ScrollRegion region) {
  for (const auto& [r, area] : memory.scroll_areas) {
    if (r == region) return area;
  }
  return std::nullopt;
}

bool advance(GitClientApp& app) {
  WindowMemory& memory = app.window_memory();
  // Iterates over a copy because drop_target erases from scroll_targets inside the loop.
  auto targets = memory.scroll_targets;
  for (const auto& [region, target] : targets) {
    const double next = smooth_step(offset_of(app, region), target);
    set_offset(app, region, next);
    if (next == target) drop_target(memory, region);
  }
  // True keeps frames coming while any target remains unreached.
  return !memory.scroll_targets.empty();
}

bool wheel(GitClientApp& app, const varo_ui::WheelScrolled& event) {
  WindowMemory& memory = app.window_memory();
  const auto* found = area_at(memory, event.position, false);
  if (found == nullptr) return false;
  // area is the copy recorded on the last frame; its offset can lag the one just set.
  const auto [region, area] = *found;
  const double distance = wheel_distance(event, memory.wheel_line_height);
  if (event.unit == varo_ui::WheelUnit::Pixels) {
    // A touchpad already moves smoothly.
    drop_target(memory, region);
    set_offset(app, region, area.clamped(offset_of(app, region) + distance));
  } else {
    // The target is clamped here, so advance() never eases past the content.
    set_target(memory, region,
               area.clamped(current_target(memory, region, area.offset) + distance));
  }
  return true;
}

bool press(GitClientApp& app, varo_ui::Point p) {
  WindowMemory& memory = app.window_memory();
  const auto* found = area_at(memory, p, true);
  if (found == nullptr) return false;
  const auto [region, area] = *found;
  const auto thumb = area.thumb();
  // No thumb means the content fits, so the press is left for others.
  if (!thumb) return false;
  drop_target(memory, region);
  // A press on the thumb starts a drag that remembers the pointer y and the starting offset. A
  // press elsewhere on the strip pages towards the pointer.
  if (p.y >= thumb->y0 && p.y <= thumb->y1) {
    memory.scroll_drag = WindowMemory::ScrollDrag{region, p.y, area.offset};
  } else {
    set_offset(app, region, area.paged_towards(p.y));
  }
  return true;
}

bool drag(GitClientApp& app, varo_ui::Point p) {
  WindowMemory& memory = app.window_memory();
  if (!memory.scroll_drag) return false;
  const auto held = *memory.scroll_drag;
  if (auto area = area_of(memory, held.region)) {
    // The offset is derived from the offset at press and the total movement since then. If the
    // region was not drawn last frame, nothing moves, but the event is still taken.
    set_offset(app, held.region, area->dragged(held.offset, p.y - held.pointer_y));
  }
  return true;
}

bool release(GitClientApp& app) {
  WindowMemory& memory = app.window_memory();
  if (!memory.scroll_drag) return false;
  memory.scroll_drag.reset();
  return true;
}

bool page_key(GitClientApp& app, varo_ui::Key key) {
  WindowMemory& memory = app.window_memory();
  const auto* found = area_at(memory, memory.pointer, false);
  // The pointer's area wins; with the pointer over none, the screen's main area scrolls.
  const ScrollRegion region = found != nullptr ? found->first : main_region(app);
  const auto area = area_of(memory, region);
  if (!area) return false;
  const auto next = area->after_key(key);
  // after_key returns nothing for keys it does not handle, leaving them to the window.
  if (!next) return false;
  drop_target(memory, region);
  set_offset(app, region, *next);
  return true;
}

void reveal(GitClientApp& app, ScrollRegion region, double top, double bottom) {
  WindowMemory& memory = app.window_memory();
  const auto area = area_of(memory, region);
  if (!area) return;
  // Converts screen to content coordinates. With viewport y0 100 and offset 300, a row drawn at y
  // 150 sits at content 350.
  const double shift = area->offset - area->viewport.y0;
  const double next = area->revealing(top + shift, bottom + shift);
  if (next != area->offset) {
    drop_target(memory, region);
    set_offset(app, region, next);
    memory.reveal_selection = true;  // the next frame checks the row again
  }
}

}  // namespace git_client::main_window::scrolling
