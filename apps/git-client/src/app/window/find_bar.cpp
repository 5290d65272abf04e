/*
 * Runs the Ctrl+F bars over the History and Changes lists. Each FindBar holds a text input, an
 * open flag, the text last applied, and the rectangles the last frame drew, which handle_event
 * uses to hit-test presses. Typing applies the text at once; in History that starts a search.
 * Enter jumps to the next match, and if that match is not loaded yet it waits in pending_jump
 * until update sees its row arrive. The draw functions clear and re-record the rectangles each
 * frame and return the pane space left for the list.
 */
#include "app/window/find_bar.hpp"

#include <fmt/core.h>

#include <algorithm>

#include "app/git_client_app.hpp"
#include "views/history_panel.hpp"
#include "views/panel_drawing.hpp"

namespace git_client {

// The input gets its identifier, accessible label and placeholder, and a 12.5 text size.
FindBar::FindBar(std::string id, std::string label, std::string placeholder)
    : input(varo_ui::TextInput::local()) {
  input.with_id(std::move(id))
      .with_label(std::move(label))
      .with_placeholder(std::move(placeholder))
      .with_text_size(12.5);
}

// The History bar searches commits, while the Changes bar filters the file list by path.
FindBars::FindBars()
    : history("git.history-search", "Search history", "Search summary, body, author or id"),
      changes("git.changes-filter", "Filter files", "Filter files by path") {}

namespace find_bar {
namespace {

using varo_ui::Rect;

// Unlike the chooser's shortcut, Shift is not checked here, so Ctrl+Shift+F opens a bar as well.
bool is_find_key(const varo_ui::KeyPressed& key) {
  return key.key == varo_ui::Key::Character && key.modifiers.ctrl && !key.modifiers.alt &&
         !key.modifiers.super && (key.character == U'f' || key.character == U'F');
}

// The Branches screen has no bar, so Ctrl+F there is not taken and goes on to other handlers.
FindBar* bar_of_screen(GitClientApp& app) {
  switch (app.screen()) {
    case Screen::History:
      return &app.find_bars().history;
    case Screen::Changes:
      return &app.find_bars().changes;
    case Screen::Branches:
      break;
  }
  return nullptr;
}

// At most one bar input is focused, and the other is unfocused. When a bar takes focus, the
// window's own inputs give it up, which focused_bar's callers check.
void focus(GitClientApp& app, FindBar* bar) {
  FindBars& bars = app.find_bars();
  bars.history.input.set_focused(bar == &bars.history);
  bars.changes.input.set_focused(bar == &bars.changes);
  if (bar != nullptr) app.set_focus(FocusedInput::None);
}

// A bar counts as focused only while it is also open.
FindBar* focused_bar(GitClientApp& app) {
  FindBars& bars = app.find_bars();
  if (bars.history.open && bars.history.input.focused()) return &bars.history;
  if (bars.changes.open && bars.changes.input.focused()) return &bars.changes;
  return nullptr;
}

// Selects the row and scrolls the list as little as possible to show it. For example, with the
// list five rows tall and scrolled to 0, row 10's bottom lies 11 rows down. The scroll then
// becomes 6 rows, leaving the row last in view.
void show_row(GitClientApp& app, std::size_t row) {
  app.select_commit(row);
  // Before the first frame the list's height is unknown: only scroll up.
  const double height = app.window_memory().history_list
                            ? app.window_memory().history_list->height()
                            : HISTORY_ROW_HEIGHT * static_cast<double>(row + 1);
  const double top = HISTORY_ROW_HEIGHT * static_cast<double>(row);
  if (top < app.history_scroll()) {
    app.set_history_scroll(top);
  } else if (top + HISTORY_ROW_HEIGHT > app.history_scroll() + height) {
    app.set_history_scroll(top + HISTORY_ROW_HEIGHT - height);
  }
}

// Asks for the next match after the selected commit. A match already loaded is shown at once. One
// past the loaded commits is requested with want_row and kept in pending_jump for update.
void jump(GitClientApp& app, bool backwards) {
  HistoryBrowser& history = app.history();
  const auto row = history.next_match(app.selected_commit(), backwards);
  if (!row) return;
  if (*row < history.commits().size()) {
    app.find_bars().pending_jump.reset();
    show_row(app, *row);
  } else {
    history.want_row(*row);
    app.find_bars().pending_jump = *row;
  }
}

// Does nothing when the text equals what was last applied, so calling this after every event does
// not restart the search. Only the History bar starts a search here, and it drops any waiting jump
// because its matches are replaced.
void apply(GitClientApp& app, FindBar& bar) {
  if (bar.input.text() == bar.applied) return;
  bar.applied = bar.input.text();
  if (&bar == &app.find_bars().history) {
    app.find_bars().pending_jump.reset();
    app.history().search(bar.applied);
  }
}

// Clearing the text and then applying it ends the search or filter; focus then leaves both bars.
void close(GitClientApp& app, FindBar& bar) {
  bar.open = false;
  bar.input.set_text("");
  apply(app, bar);
  focus(app, nullptr);
}

}  // namespace

bool handle_event(GitClientApp& app, const varo_ui::Event& event, varo_ui::EventContext& context) {
  // Ctrl+F always opens the current screen's bar and focuses it, even if the bar is already open.
  if (const auto* key = std::get_if<varo_ui::KeyPressed>(&event); key && is_find_key(*key)) {
    FindBar* bar = bar_of_screen(app);
    if (bar == nullptr) return false;
    bar->open = true;
    focus(app, bar);
    return true;
  }
  // A press outside an open bar unfocuses the bars but is not taken, so the list under the pointer
  // still receives it.
  if (const auto* pressed = std::get_if<varo_ui::PointerPressed>(&event)) {
    FindBar* bar = bar_of_screen(app);
    if (bar == nullptr || !bar->open) {
      focus(app, nullptr);
      return false;
    }
    const varo_ui::Point p = pressed->position;
    if (bar->close_button && bar->close_button->contains(p)) {
      close(app, *bar);
      return true;
    }
    // The stop button exists only on the History bar while a search runs.
    if (bar->stop_button && bar->stop_button->contains(p)) {
      app.history().stop_search();
      return true;
    }
    if (bar->field && bar->field->contains(p)) {
      focus(app, bar);
      bar->input.handle_event(event, context);
      return true;
    }
    focus(app, nullptr);
    return false;
  }
  // Apart from the shortcut and presses, events reach a bar only while it is open and focused and
  // no window input has focus.
  FindBar* bar = focused_bar(app);
  if (bar == nullptr || app.focus() != FocusedInput::None) return false;
  // Moves are given to the field but reported as not taken, so the rest of the window still sees
  // them.
  if (std::holds_alternative<varo_ui::PointerMoved>(event)) {
    bar->input.handle_event(event, context);
    return false;
  }
  // Releases are grouped with the keyboard events here, so they also go to the focused field.
  const bool keyboard = std::holds_alternative<varo_ui::KeyPressed>(event) ||
                        std::holds_alternative<varo_ui::KeyReleased>(event) ||
                        std::holds_alternative<varo_ui::TextCommitted>(event) ||
                        std::holds_alternative<varo_ui::PreeditChanged>(event) ||
                        std::holds_alternative<varo_ui::PointerReleased>(event);
  if (!keyboard) return false;
  if (const auto* key = std::get_if<varo_ui::KeyPressed>(&event)) {
    if (key->key == varo_ui::Key::Escape) {
      close(app, *bar);
      return true;
    }
    // Enter applies first, so the jump uses the current text; Shift+Enter searches backwards. On
    // the Changes bar, Enter only applies.
    if (key->key == varo_ui::Key::Enter) {
      apply(app, *bar);
      if (bar == &app.find_bars().history) jump(app, key->modifiers.shift);
      return true;
    }
  }
  // Any other input edits the field and is applied immediately, so the search or filter follows
  // the typing.
  bar->input.handle_event(event, context);
  apply(app, *bar);
  return true;
}

// Opens the History bar without focusing it. It shows the first match only if matches exist once
// the search starts; otherwise no jump is left waiting.
void search_history(GitClientApp& app, const std::string& text) {
  FindBar& bar = app.find_bars().history;
  bar.open = true;
  bar.input.set_text(text);
  apply(app, bar);
  if (const auto first = app.history().matches(); !first.empty()) show_row(app, first.front());
}

// Called on each update; it does nothing unless a jump is waiting.
void update(GitClientApp& app) {
  FindBars& bars = app.find_bars();
  if (!bars.pending_jump) return;
  if (*bars.pending_jump < app.history().commits().size()) {
    const std::size_t row = *bars.pending_jump;
    bars.pending_jump.reset();
    show_row(app, row);
  } else if (app.history().ended()) {
    bars.pending_jump.reset();
  }
}

// lower_bound relies on matches being sorted in ascending order. If the selected commit is a
// match, its place is given: with matches {2, 5, 9} and row 5 selected, the result is "2 of 3".
std::string search_status(const GitClientApp& app) {
  const HistoryBrowser& history = app.history();
  if (history.search_text().empty()) return {};
  const auto& matches = history.matches();
  if (history.searching()) {
    return matches.empty() ? "Searching\u2026"
                           : fmt::format("Searching\u2026 {} found", matches.size());
  }
  if (matches.empty()) return "No matches";
  const auto at = std::lower_bound(matches.begin(), matches.end(), app.selected_commit());
  if (at != matches.end() && *at == app.selected_commit()) {
    return fmt::format("{} of {}", at - matches.begin() + 1, matches.size());
  }
  return matches.size() == 1 ? "1 match" : fmt::format("{} matches", matches.size());
}

namespace {

// The bar's frame, field and close button; returns the rest of the line for the status.
Rect draw_bar(FindBar& bar, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
              const varo_ui::Theme& theme, const Rect& strip) {
  // Layout: the close box is 22 wide and sits 8 in from the right. The field runs from 10 in up to
  // 120 short of the close box, but is never narrower than 80 from the strip's left edge. For a
  // strip from 0 to 400, the close box spans 370–392, the field 10–250, and the returned rest
  // 258–366.
  scene.fill_rect(strip, theme.panel_surface);
  scene.hline(strip.x0, strip.x1, strip.y1 - 1, theme.separator);
  const double top = strip.y0 + 8;
  const Rect close{strip.x1 - 30, top, strip.x1 - 8, top + 28};
  panel::draw_centred(scene, text, "\u00d7", 15, theme.secondary_text, close.x0, close.x1, top + 4);
  // The rectangles are recorded for the next frame's presses to hit-test.
  bar.close_button = close;
  const double field_right = std::max(strip.x0 + 80, close.x0 - 120);
  const Rect field{strip.x0 + 10, top, field_right, top + 28};
  bar.input.draw(scene, text, theme, field);
  bar.field = field;
  return {field.x1 + 8, top, close.x0 - 4, top + 28};
}

}  // namespace

// Last frame's rectangles are cleared first, so a closed bar leaves nothing for presses to hit.
Rect draw_history_bar(GitClientApp& app, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                      const varo_ui::Theme& theme, const Rect& pane) {
  FindBar& bar = app.find_bars().history;
  bar.field.reset();
  bar.stop_button.reset();
  bar.close_button.reset();
  if (!bar.open) return pane;
  const Rect strip{pane.x0, pane.y0, pane.x1, pane.y0 + FIND_BAR_HEIGHT};
  const Rect rest = draw_bar(bar, scene, text, theme, strip);
  const std::string status = search_status(app);
  if (app.history().searching()) {
    // The stop button takes the right 40 of the rest, and the status text is fitted into what
    // remains to its left, at least 1 wide.
    const Rect stop{rest.x1 - 40, rest.y0 + 3, rest.x1, rest.y1 - 3};
    scene.fill_rounded_rect(stop, 5, panel::raised_surface(theme));
    panel::draw_centred(scene, text, "Stop", 11, theme.primary_text, stop.x0, stop.x1, stop.y0 + 4);
    bar.stop_button = stop;
    panel::draw_fitted(scene, text, status, 11, theme.secondary_text, {rest.x0, rest.y0 + 7},
                       std::max(stop.x0 - rest.x0 - 4, 1.0));
  } else {
    panel::draw_fitted(scene, text, status, 11, theme.secondary_text, {rest.x0, rest.y0 + 7},
                       std::max(rest.width(), 1.0));
  }
  return {pane.x0, strip.y1, pane.x1, pane.y1};
}

// Draws the same bar without a status or stop button.
Rect draw_changes_bar(GitClientApp& app, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                      const varo_ui::Theme& theme, const Rect& pane) {
  FindBar& bar = app.find_bars().changes;
  bar.field.reset();
  bar.stop_button.reset();
  bar.close_button.reset();
  if (!bar.open) return pane;
  const Rect strip{pane.x0, pane.y0, pane.x1, pane.y0 + FIND_BAR_HEIGHT};
  draw_bar(bar, scene, text, theme, strip);
  return {pane.x0, strip.y1, pane.x1, pane.y1};
}

}  // namespace find_bar
}  // namespace git_client
