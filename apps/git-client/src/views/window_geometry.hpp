#pragma once

#include <array>

#include "varo_ui/geometry.hpp"
#include "views/window_state_types.hpp"

// The main window's geometry rules, as pure functions of the window and the pane position.
namespace git_client::window_geometry {

enum class WidthClass { Wide, Medium, Narrow };

inline constexpr double WIDE_MIN = 760;
inline constexpr double MEDIUM_MIN = 420;
inline constexpr double PANE_WIDTH = 320;
inline constexpr double DIFF_HEADER_HEIGHT = 36;

WidthClass width_class(double width);
// 56 wide, 112 medium, 168 narrow.
double header_height(WidthClass width_class);

// Whether the navigation pane slides over the content (below 760, except on Branches) rather
// than sitting beside it.
bool pane_is_overlay(double width, Screen screen);

struct PaneGeometry {
  bool overlay = false;
  bool drawn = false;        // whether the pane's panel is drawn at all
  varo_ui::Rect pane;        // where the pane's panel draws
  varo_ui::Rect content;     // what is right of the pane (the whole content when overlaid)
  double shade_opacity = 0;  // black over the whole window below an overlay pane
};

// `content` is the rectangle below the header; `reveal` and `slide` the pane's position.
PaneGeometry pane_geometry(Screen screen, const varo_ui::Rect& content, double reveal,
                           double slide);

// The tab strip and its tabs, given each tab's width.
struct TabStrip {
  varo_ui::Rect strip;
  std::array<varo_ui::Rect, 3> tabs;
};
TabStrip tab_strip(const varo_ui::Rect& window, WidthClass width_class,
                   const std::array<double, 3>& tab_widths);

// Top of the diff-layout control and the syntax toggle.
double view_controls_top(const varo_ui::Rect& window, WidthClass width_class);
varo_ui::Rect diff_layout_control(const varo_ui::Rect& window, WidthClass width_class);
varo_ui::Rect syntax_toggle(const varo_ui::Rect& window, WidthClass width_class);
varo_ui::Rect navigation_toggle(const varo_ui::Rect& window);

// The new-branch field and its button on the Branches screen: beside the current branch's label
// when the content is wide enough, else in a band of their own under it, so the three never
// overlap. `label_end` is where the label must stop, `band` the height of that band (0 beside).
struct BranchCreation {
  varo_ui::Rect field;
  varo_ui::Rect button;
  double label_end = 0;
  double band = 0;
};
inline constexpr double BRANCH_ROW_BESIDE_MIN = 720;
BranchCreation branch_creation(const varo_ui::Rect& content);

}  // namespace git_client::window_geometry
