/*
 * Drawing helpers shared by the window's panels: colours taken from the theme, a fixed colour per
 * author email, pill-shaped badges, and text that is right-aligned, centred or fitted to a width.
 * Each text helper measures with the same size and weight it draws with, so the text lands at the
 * edge or centre asked for.
 */
#include "views/panel_drawing.hpp"

#include <algorithm>
#include <string>

#include "views/siphash.hpp"

namespace git_client::panel {

varo_ui::Color raised_surface(const varo_ui::Theme& theme) {
  return varo_ui::Colors::lift(theme, 0.72);
}

varo_ui::Color faint_rule(const varo_ui::Theme& theme) {
  return varo_ui::Colors::lift(theme, 0.35);
}

// Deleted, Conflicted and any value outside the listed cases fall through to status_deleted after
// the switch.
varo_ui::Color change_kind_colour(const varo_ui::Theme& theme, ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Added:
    case ChangeKind::Untracked:
      return theme.status_added;
    case ChangeKind::Modified:
    case ChangeKind::TypeChanged:
      return theme.status_modified;
    case ChangeKind::Renamed:
      return theme.status_renamed;
    case ChangeKind::Deleted:
    case ChangeKind::Conflicted:
      break;
  }
  return theme.status_deleted;
}

// The index is always 0 to 5, and the same email always gives the same categorical colour.
std::size_t avatar_colour_index(std::string_view email) {
  std::string bytes(email);
  bytes.push_back('\xff');  // ends the text, so "ab"+"c" and "a"+"bc" hash apart
  return static_cast<std::size_t>(siphash13(bytes) % 6);
}

varo_ui::Color avatar_colour(const varo_ui::Theme& theme, std::string_view email) {
  return varo_ui::Colors::categorical(theme, avatar_colour_index(email));
}

namespace {
// Height 18 gives 12-point text; below 15 it stays at 9, so 12 also gives 9.
double badge_text_size(double height) {
  return std::max(height - 6, 9.0);
}
}  // namespace

// The same width draw_badge draws, without the 6-pixel gap its return adds.
double badge_width(varo_ui::TextRenderer& text, std::string_view label, double height) {
  return text.measure(label, badge_text_size(height)) + 12;
}

double draw_badge(varo_ui::Scene& scene, varo_ui::TextRenderer& text, std::string_view label,
                  varo_ui::Point at, double height, const varo_ui::Color& fill,
                  const varo_ui::Color& text_colour, std::optional<varo_ui::Color> outline) {
  const double size = badge_text_size(height);
  const double width = text.measure(label, size) + 12;
  const varo_ui::Rect box{at.x, at.y, at.x + width, at.y + height};
  // A radius of half the height rounds both ends fully.
  scene.fill_rounded_rect(box, height / 2, fill);
  if (outline) scene.stroke_rounded_rect(box, height / 2, *outline, 1.0);
  // The text is vertically centred, 1 higher: height 18 and size 12 put it at at.y + 2.
  text.draw_text(scene, label, size, text_colour, {at.x + 6, at.y + (height - size) / 2 - 1});
  // Includes a 6-pixel gap, so adding the result to x places the next badge.
  return width + 6;
}

void draw_right_aligned(varo_ui::Scene& scene, varo_ui::TextRenderer& text, std::string_view s,
                        double size, const varo_ui::Color& colour, double right, double top,
                        int weight) {
  const double width = text.measure_weighted(s, size, weight);
  text.draw_text_weighted(scene, s, size, colour, {right - width, top}, std::nullopt, weight);
}

void draw_right_aligned_styled(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                               std::string_view s, double size, const varo_ui::Color& colour,
                               double right, double top) {
  const double width = text.measure_styled(s, size);
  text.draw_text_styled(scene, s, size, colour, {right - width, top});
}

void draw_centred(varo_ui::Scene& scene, varo_ui::TextRenderer& text, std::string_view s,
                  double size, const varo_ui::Color& colour, double left, double right, double top,
                  int weight) {
  const double width = text.measure_weighted(s, size, weight);
  text.draw_text_weighted(scene, s, size, colour, {(left + right) / 2 - width / 2, top},
                          std::nullopt, weight);
}

void draw_fitted(varo_ui::Scene& scene, varo_ui::TextRenderer& text, std::string_view s,
                 double size, const varo_ui::Color& colour, varo_ui::Point at, double width,
                 int weight) {
  // Nothing is drawn for a width of zero or less or for empty text; otherwise the width is the
  // limit the text is fitted to.
  if (width <= 0 || s.empty()) return;
  text.draw_text_weighted(scene, s, size, colour, at, width, weight);
}

}  // namespace git_client::panel
