// The window's header and empty state. The panels of each screen draw below the header; until
// they exist the body shows what the snapshot holds for the current screen.
#include <fmt/core.h>

#include "app/git_client_app.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

namespace git_client {
namespace {

constexpr double HEADER_HEIGHT = 56;
constexpr double PADDING = 16;

const char* screen_title(Screen screen) {
  switch (screen) {
    case Screen::Changes:
      return "Changes";
    case Screen::History:
      return "History";
    case Screen::Branches:
      break;
  }
  return "Branches & Remotes";
}

}  // namespace

void GitClientApp::draw(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                        const varo_ui::Theme& theme) {
  const varo_ui::Rect window = window_;
  scene.fill_rect(window, theme.panel_surface);
  const varo_ui::Rect header{window.x0, window.y0, window.x1, window.y0 + HEADER_HEIGHT};
  draw_header(scene, text, theme, header);
  const varo_ui::Rect body{window.x0, header.y1 + 1, window.x1, window.y1};
  if (no_repository_) {
    draw_empty_state(scene, text, theme, body);
  } else {
    draw_placeholder_body(scene, text, theme, body);
  }
}

void GitClientApp::draw_header(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                               const varo_ui::Theme& theme, const varo_ui::Rect& area) {
  scene.fill_rect(area, theme.sidebar_background);
  scene.hline(area.x0, area.x1, area.y1, theme.separator);
  const double width = std::max(0.0, area.width() - 2 * PADDING);
  const std::string title =
      no_repository_ || snapshot_.name.empty() ? "Git Client" : snapshot_.name;
  text.draw_text_weighted(scene, title, 15, theme.primary_text, {area.x0 + PADDING, area.y0 + 8},
                          width, varo_ui::kWeightSemibold);
  std::string subtitle;
  if (!no_repository_) subtitle = snapshot_.head.empty() ? "no branch" : snapshot_.head;
  if (auto status = status_line()) {
    subtitle = subtitle.empty() ? *status : subtitle + "  \u00b7  " + *status;
  }
  if (!subtitle.empty()) {
    text.draw_text(scene, subtitle, 12, theme.secondary_text, {area.x0 + PADDING, area.y0 + 31},
                   width);
  }
}

void GitClientApp::draw_empty_state(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                    const varo_ui::Theme& theme, const varo_ui::Rect& area) {
  const double column = std::min(420.0, std::max(0.0, area.width() - 2 * PADDING));
  const double x = area.x0 + (area.width() - column) / 2;
  double y = area.y0 + std::max(PADDING, area.height() * 0.25);
  text.draw_text_weighted(scene, "No repository open", 18, theme.primary_text, {x, y}, column,
                          varo_ui::kWeightSemibold);
  y += 34;
  text.draw_text(scene, "Enter the path of a Git repository and open it.", 13, theme.secondary_text,
                 {x, y}, column);
  y += 30;
  const double button_width = 72;
  const varo_ui::Rect input{x, y, x + column - button_width - 8, y + 32};
  scene.fill_rounded_rect(input, 6, varo_ui::Colors::lift(theme, 0.35));
  path_input_.draw(scene, text, theme, input.inset(1));
  open_button_rect_ = {input.x1 + 8, y, x + column, y + 32};
  scene.fill_rounded_rect(open_button_rect_, 6, theme.accent);
  const double label = text.measure_weighted("Open", 13, varo_ui::kWeightMedium);
  text.draw_text_weighted(scene, "Open", 13, theme.on_accent,
                          {open_button_rect_.x0 + (open_button_rect_.width() - label) / 2, y + 7},
                          std::nullopt, varo_ui::kWeightMedium);
  if (status_message_) {
    text.draw_text_wrapped(scene, *status_message_, 12.5, theme.status_deleted, {x, y + 44}, column,
                           varo_ui::kWeightRegular);
  }
}

void GitClientApp::draw_placeholder_body(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                         const varo_ui::Theme& theme, const varo_ui::Rect& area) {
  const double width = std::max(0.0, area.width() - 2 * PADDING);
  double y = area.y0 + PADDING;
  text.draw_text_weighted(scene, screen_title(screen_), 14, theme.primary_text,
                          {area.x0 + PADDING, y}, width, varo_ui::kWeightSemibold);
  y += 28;
  std::string summary;
  switch (screen_) {
    case Screen::Changes:
      summary =
          fmt::format("{} staged \u00b7 {} unstaged \u00b7 {} untracked", snapshot_.staged.size(),
                      snapshot_.unstaged.size(), snapshot_.untracked.size());
      break;
    case Screen::History:
      summary = fmt::format("{} commits in the history window", snapshot_.commits.size());
      break;
    case Screen::Branches:
      summary = fmt::format("{} branches \u00b7 {} tags \u00b7 {} stashes \u00b7 {} remotes",
                            snapshot_.branches.size(), snapshot_.tags.size(),
                            snapshot_.stashes.size(), snapshot_.remotes.size());
      break;
  }
  text.draw_text(scene, summary, 13, theme.secondary_text, {area.x0 + PADDING, y}, width);
}

}  // namespace git_client
