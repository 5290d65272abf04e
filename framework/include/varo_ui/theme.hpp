#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "varo_ui/color.hpp"

namespace varo_ui {

// A palette: every colour role the views draw with.
struct Theme {
  std::string name;  // "light", "dark", "high-contrast"
  bool is_dark = true;

  // Surfaces
  Color sidebar_background;
  Color panel_surface;
  Color separator;

  // Text
  Color primary_text;
  Color secondary_text;
  Color disabled_text;
  Color body_text;  // long prose such as commit message bodies
  Color on_accent;  // labels on accent and status fills

  // Accent
  Color accent;
  Color accent_second;  // the hovered / pressed shade of the accent

  // Code
  Color keyword;
  Color punctuation;

  // Badges and graph
  Color badge_neutral;
  Color lane1;
  Color lane2;

  // Change status
  Color status_added;
  Color status_modified;
  Color status_deleted;
  Color status_renamed;

  // What `Colors::lift` moves the panel surface towards, and how far an amount of 1 goes.
  Color lift_target;
  double lift_strength = 0.15;

  std::array<Color, 6> categorical;

  static Theme light();
  static Theme dark();
  static Theme high_contrast();
};

struct Colors {
  // A raised surface: the panel surface moved towards the theme's lift target. The views use
  // 0.35 for faint rules, 0.72 for selections, buttons and badges, and 1.0 for hover.
  static Color lift(const Theme& palette, double amount);
  // Six distinct colours (for avatars); the index is taken modulo 6.
  static Color categorical(const Theme& palette, std::size_t index);
};

}  // namespace varo_ui
