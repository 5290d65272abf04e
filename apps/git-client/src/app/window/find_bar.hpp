#pragma once

#include <optional>
#include <string>

#include "varo_ui/event.hpp"
#include "varo_ui/geometry.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_input.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

// The Ctrl+F bars: the History search (summary, body, author and id prefix, through the whole
// history) and the Changes list's filter by path. Each opens above its list.
namespace git_client {

class GitClientApp;

inline constexpr double FIND_BAR_HEIGHT = 44;

struct FindBar {
  FindBar(std::string id, std::string label, std::string placeholder);
  varo_ui::TextInput input;
  bool open = false;
  std::string applied;  // the text last searched for or filtered by
  // As the last frame drew them.
  std::optional<varo_ui::Rect> field;
  std::optional<varo_ui::Rect> stop_button;
  std::optional<varo_ui::Rect> close_button;
};

struct FindBars {
  FindBars();
  FindBar history;
  FindBar changes;
  // A match asked for with Enter that is not loaded yet: selected once its row comes.
  std::optional<std::size_t> pending_jump;
};

namespace find_bar {

// Ctrl+F, typing into an open bar, Enter/Shift+Enter, Escape and presses on the bars; true when
// the event was taken.
bool handle_event(GitClientApp& app, const varo_ui::Event& event, varo_ui::EventContext& context);
// Opens the History search with `text` and selects its first match when loaded.
void search_history(GitClientApp& app, const std::string& text);
// Per update: a jump waiting for its row.
void update(GitClientApp& app);
// The History bar at the top of `pane`; returns what is left for the list.
varo_ui::Rect draw_history_bar(GitClientApp& app, varo_ui::Scene& scene,
                               varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                               const varo_ui::Rect& pane);
varo_ui::Rect draw_changes_bar(GitClientApp& app, varo_ui::Scene& scene,
                               varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                               const varo_ui::Rect& pane);
// The History bar's status: "Searching…", "3 of 17", "17 matches", "No matches".
std::string search_status(const GitClientApp& app);

}  // namespace find_bar
}  // namespace git_client
