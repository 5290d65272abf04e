/*
 * Builds the three built-in palettes and derives colours from a palette. Each factory starts from
 * a default Theme and assigns every colour field, the lift settings and a six-entry categorical
 * list; dark and high-contrast set is_dark, light does not. Colors::lift and Colors::categorical
 * read only the palette they are given, so they work unchanged for any of the presets.
 */
#include "varo_ui/theme.hpp"

#include <algorithm>

namespace varo_ui {

Theme Theme::dark() {
  Theme t;
  t.name = "dark";
  t.is_dark = true;
  t.sidebar_background = Color::hex(0x1B1D22);
  t.panel_surface = Color::hex(0x23252B);
  t.separator = Color::hex(0x363941);
  t.primary_text = Color::hex(0xE6E8EE);
  t.secondary_text = Color::hex(0x9BA1AD);
  t.disabled_text = Color::hex(0x6A707C);
  t.body_text = Color::hex(0xCDD0D8);
  t.on_accent = Color::white();
  t.accent = Color::hex(0x3574E3);
  t.accent_second = Color::hex(0x4C87F0);
  t.keyword = Color::hex(0xC792EA);
  t.punctuation = Color::hex(0x8FA1B8);
  t.badge_neutral = Color::hex(0x3A3F4B);
  t.lane1 = Color::hex(0x5AA2FF);
  t.lane2 = Color::hex(0xE38CF8);
  t.status_added = Color::hex(0x4EC27A);
  t.status_modified = Color::hex(0xE0B341);
  t.status_deleted = Color::hex(0xEF6B6B);
  t.status_renamed = Color::hex(0x57B6E8);
  // Lifting pulls the panel surface towards white here; in the light palette the target is the
  // same value as primary_text, and high-contrast uses the largest strength.
  t.lift_target = Color::white();
  t.lift_strength = 0.15;
  t.categorical = {Color::hex(0xD9625F), Color::hex(0xBA7328), Color::hex(0x4F9E5B),
                   Color::hex(0x2F9DAE), Color::hex(0x4B7BD9), Color::hex(0x9A63D6)};
  return t;
}

Theme Theme::light() {
  Theme t;
  t.name = "light";
  t.is_dark = false;
  t.sidebar_background = Color::hex(0xF4F5F7);
  t.panel_surface = Color::hex(0xFFFFFF);
  t.separator = Color::hex(0xDCDFE4);
  t.primary_text = Color::hex(0x1D2026);
  t.secondary_text = Color::hex(0x5C6370);
  t.disabled_text = Color::hex(0xA0A6B0);
  t.body_text = Color::hex(0x30343B);
  t.on_accent = Color::white();
  t.accent = Color::hex(0x2563D9);
  t.accent_second = Color::hex(0x1D4FB0);
  t.keyword = Color::hex(0x8A3BC2);
  t.punctuation = Color::hex(0x55606E);
  t.badge_neutral = Color::hex(0xE4E7EC);
  t.lane1 = Color::hex(0x2F73E0);
  t.lane2 = Color::hex(0xB04FCF);
  t.status_added = Color::hex(0x1F8F4C);
  t.status_modified = Color::hex(0xB07800);
  t.status_deleted = Color::hex(0xD0363B);
  t.status_renamed = Color::hex(0x1479B8);
  // Same value as primary_text above, so lifted surfaces in this palette move towards the text
  // colour instead of towards white.
  t.lift_target = Color::hex(0x1D2026);
  t.lift_strength = 0.11;
  t.categorical = {Color::hex(0xC94F4C), Color::hex(0xC77A22), Color::hex(0x3E8A4A),
                   Color::hex(0x1F8798), Color::hex(0x3A68C6), Color::hex(0x8650C2)};
  return t;
}

// Black surfaces with white text. The accent and the deleted colour serve both as text on black
// and as fills under white labels, so their luminance sits where both pairs reach 4.5:1.
Theme Theme::high_contrast() {
  Theme t;
  t.name = "high-contrast";
  t.is_dark = true;
  t.sidebar_background = Color::hex(0x000000);
  t.panel_surface = Color::hex(0x000000);
  t.separator = Color::hex(0xC8C8C8);
  t.primary_text = Color::hex(0xFFFFFF);
  t.secondary_text = Color::hex(0xE2E2E2);
  t.disabled_text = Color::hex(0xBDBDBD);
  t.body_text = Color::hex(0xF2F2F2);
  t.on_accent = Color::white();
  t.accent = Color::hex(0x0C72EB);
  t.accent_second = Color::hex(0x0A5BC0);
  t.keyword = Color::hex(0xE7A8FF);
  t.punctuation = Color::hex(0xD0D8E4);
  t.badge_neutral = Color::hex(0x3C3C3C);
  t.lane1 = Color::hex(0x6CB4FF);
  t.lane2 = Color::hex(0xFF8CF0);
  t.status_added = Color::hex(0x4CE38A);
  t.status_modified = Color::hex(0xFFD84A);
  t.status_deleted = Color::hex(0xE12A32);
  t.status_renamed = Color::hex(0x5CD2FF);
  t.lift_target = Color::white();
  t.lift_strength = 0.30;
  t.categorical = {Color::hex(0xC0392B), Color::hex(0xA85A00), Color::hex(0x1E7B34),
                   Color::hex(0x006F85), Color::hex(0x2B5FD0), Color::hex(0x7A3FC0)};
  return t;
}

// The weight is amount clamped to [0, 1.5] and scaled by the palette's lift_strength, then used to
// mix panel_surface with lift_target. Example: amount 1.0 in the dark palette gives 0.15; amount
// 2.0 is clamped to 1.5, giving 0.225 in dark and 0.45 in high-contrast; a negative amount gives
// weight 0.
Color Colors::lift(const Theme& palette, double amount) {
  const double t = std::clamp(amount, 0.0, 1.5) * palette.lift_strength;
  return mix(palette.panel_surface, palette.lift_target, t);
}

// Indices wrap around the palette's list, so any index is accepted. With the six entries every
// preset defines, index 7 yields entry 1 and index 12 yields entry 0.
Color Colors::categorical(const Theme& palette, std::size_t index) {
  return palette.categorical[index % palette.categorical.size()];
}

}  // namespace varo_ui
