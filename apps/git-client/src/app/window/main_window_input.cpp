/*
 * Turns the window's pointer, wheel and keyboard events into actions on the app, hit-testing
 * points against the rectangles held in the window memory. handle_event is the single entry:
 * pointer moves and releases go to scroll and line-picking drags first, and keys go either to the
 * focused text input or to window shortcuts. A left press runs a fixed chain of hit tests: the
 * empty state, scroll bars, text fields, window-wide controls, the pane and then the current
 * screen. The first hit returns, so the order of tests decides which of two overlapping rectangles
 * gets the press. Each left press clears pressed_control and takes the pending confirmation once,
 * passing that value down to every effect it reaches.
 */
#include <algorithm>
#include <utility>

#include "app/git_client_app.hpp"
#include "app/window/diff_line_picking.hpp"
#include "app/window/main_window.hpp"
#include "app/window/rebase_editor_host.hpp"
#include "app/window/scroll_routing.hpp"
#include "app/window/tag_form_host.hpp"
#include "app/window/window_effects.hpp"
#include "app/window/window_keys.hpp"
#include "views/chooser/folder_completion.hpp"
#include "views/history_panel.hpp"
#include "views/window_geometry.hpp"

namespace git_client::main_window {
namespace {

using varo_ui::Point;
using varo_ui::Rect;

// An empty optional counts as a miss, so controls that may be absent can be tested without
// checking them first.
bool inside(const std::optional<Rect>& r, Point p) {
  return r && r->contains(p);
}

// Maps the focus value to the text input that owns it. None yields nullptr, which callers read as
// "no field takes this event".
varo_ui::TextInput* focused_input(GitClientApp& app) {
  switch (app.focus()) {
    case FocusedInput::CommitMessage:
      return &app.commit_input();
    case FocusedInput::BranchName:
      return &app.branch_input();
    case FocusedInput::RepositoryPath:
      return &app.path_input();
    case FocusedInput::HookOutput:
      return &app.hook_output_text();
    case FocusedInput::None:
      break;
  }
  return nullptr;
}

// Hover is recomputed from scratch on every move: the first hunk control and the first Remote
// branches control under the point, each reset to nullopt when nothing is hit, so hover never
// lingers after the pointer leaves a control.
void pointer_moved(GitClientApp& app, Point p) {
  WindowMemory& memory = app.window_memory();
  memory.pointer = p;
  line_picking::drag(app, p);
  std::optional<std::size_t> hunk;
  for (const HunkControl& c : memory.hunk_controls) {
    if (c.rect.contains(p)) {
      hunk = c.hunk;
      break;
    }
  }
  app.set_hovered_hunk(hunk);
  std::optional<RemoteButton> button;
  for (const BranchesControl& c : memory.branches_controls) {
    if (c.action == BranchesAction::Remote && c.rect.contains(p)) {
      button = c.operation;
      break;
    }
  }
  app.set_hovered_remote_button(button);
}

// With no repository open, the order is the open button, then the recent rows, then the path
// field. A row marked missing swallows the press without opening anything. A press anywhere else
// clears focus.
void press_empty_state(GitClientApp& app, const varo_ui::Event& event, Point p,
                       varo_ui::EventContext& context) {
  const WindowMemory& memory = app.window_memory();
  if (inside(memory.open_button, p)) {
    app.open_repository();
    return;
  }
  for (const auto& row : memory.recent_rows) {
    if (row.rect.contains(p)) {
      if (!row.missing) app.open_repository_at(std::string(row.root));
      return;
    }
  }
  if (inside(memory.path_input, p)) {
    app.set_focus(FocusedInput::RepositoryPath);
    app.path_input().handle_event(event, context);
  } else {
    app.set_focus(FocusedInput::None);
  }
}

// Returns true for any point inside a drawn pane, even when no control was hit, so the screen
// content beneath never sees a press aimed at the pane. Returns false only when the pane is not
// drawn or the point is outside it.
bool press_pane(GitClientApp& app, Point p, const PendingConfirmation& armed) {
  const WindowMemory& memory = app.window_memory();
  if (!memory.pane_drawn || !memory.pane.contains(p)) return false;
  if (app.screen() == Screen::Changes) {
    for (const ChangesControl& c : memory.changes_controls) {
      if (c.rect.contains(p)) {
        // The control is copied before the effect runs because the effect receives the whole app
        // and could change the vector that c points into.
        const ChangesControl control = c;
        app.window_memory().pressed_control = control.rect;
        effects::changes_control(app, control, armed);
        return true;
      }
    }
  } else if (app.screen() == Screen::History && inside(memory.history_list, p)) {
    for (std::size_t i = 0; i < memory.history_rows.size(); ++i) {
      if (memory.history_rows[i].contains(p)) {
        app.select_commit(i);
        return true;
      }
    }
  }
  return true;  // the pane covers whatever is below it
}

// Runs only after press_pane and the window-wide controls have missed. On Changes the order is the
// discard button, conflict controls, hunk controls, then line picking. History acts only inside
// the commit details.
void press_screen(GitClientApp& app, Point p, const PendingConfirmation& armed,
                  const varo_ui::Modifiers& modifiers, int clicks) {
  const WindowMemory& memory = app.window_memory();
  if (press_pane(app, p, armed)) return;
  switch (app.screen()) {
    case Screen::Changes:
      if (inside(memory.discard_button, p)) {
        app.window_memory().pressed_control = memory.discard_button;
        effects::discard_file_button(app, armed);
        return;
      }
      for (const ConflictControl& c : memory.conflict_controls) {
        if (c.rect.contains(p)) {
          const ConflictControl control = c;
          app.window_memory().pressed_control = control.rect;
          effects::conflict_control(app, control);
          return;
        }
      }
      for (const HunkControl& c : memory.hunk_controls) {
        if (c.rect.contains(p)) {
          const HunkControl control = c;
          app.window_memory().pressed_control = control.rect;
          effects::hunk_control(app, control, armed);
          return;
        }
      }
      // line_picking::press returns true when it takes the press; otherwise the press falls
      // through and does nothing.
      if (line_picking::press(app, p, modifiers)) return;
      break;
    case Screen::History:
      if (!inside(memory.commit_details, p)) break;
      if (inside(memory.tag_button, p)) {
        tag_form_host::open_for_selected_commit(app);
        return;
      }
      if (inside(memory.rebase_button, p)) {
        rebase_editor_host::open_for_selected_commit(app);
        return;
      }
      if (inside(memory.show_message_button, p)) {
        effects::show_whole_message(app);
        return;
      }
      for (std::size_t i = 0; i < memory.commit_file_rows.size(); ++i) {
        if (memory.commit_file_rows[i].contains(p)) {
          // A second press on the shown file closes its diff.
          const bool shown = app.selected_commit_file() == i;
          app.select_commit_file(shown ? std::nullopt : std::optional<std::size_t>(i));
          // Sets the same reveal_selection flag that the arrow keys set after moving the
          // selection.
          app.window_memory().reveal_selection = true;
          return;
        }
      }
      break;
    case Screen::Branches:
      if (inside(memory.branch_button, p)) {
        effects::create_branch(app);
        return;
      }
      for (const BranchesControl& c : memory.branches_controls) {
        if (c.rect.contains(p)) {
          const BranchesControl control = c;
          // A branch row checks out on a double click only: a single press that missed a
          // control beside it (or one that had just gone) must not switch branches.
          if (control.action == BranchesAction::Checkout && clicks < 2) return;
          app.window_memory().pressed_control = control.rect;
          effects::branches_control(app, control, armed);
          return;
        }
      }
      break;
  }
}

void press(GitClientApp& app, const varo_ui::PointerPressed& pressed, const varo_ui::Event& event,
           varo_ui::EventContext& context) {
  const Point p = pressed.position;
  const WindowMemory& memory = app.window_memory();
  // The pointer is recorded before any early return, so later key handling that reads
  // memory.pointer sees this press's position.
  app.window_memory().pointer = p;
  // The empty state gets presses from every button, because this test comes before the left-button
  // filter.
  if (memory.empty_state) {
    press_empty_state(app, event, p, context);
    return;
  }
  if (pressed.button != varo_ui::PointerButton::Left) return;
  // Scroll bars are tested before controls, so a press on a bar starts a scroll drag even where a
  // control lies under it.
  if (scrolling::press(app, p)) return;
  // Cleared here so that pressed_control only ever holds the rectangle of a control hit by this
  // press.
  app.window_memory().pressed_control.reset();
  const PendingConfirmation armed = app.take_confirmation_for_press(pressed);

  // The current screen's text field takes the press (and places its caret).
  const bool pane_covers = memory.pane_drawn && memory.pane.contains(p);
  if (app.screen() == Screen::Changes && pane_covers && inside(memory.message_field, p)) {
    app.set_focus(FocusedInput::CommitMessage);
    app.commit_input().handle_event(event, context);
    return;
  }
  if (app.screen() == Screen::Changes && pane_covers && inside(memory.hook_output_field, p)) {
    app.set_focus(FocusedInput::HookOutput);
    app.hook_output_text().handle_event(event, context);
    return;
  }
  if (app.screen() == Screen::Branches && inside(memory.branch_input, p)) {
    app.set_focus(FocusedInput::BranchName);
    app.branch_input().handle_event(event, context);
    return;
  }
  // Every left press that misses the text fields drops keyboard focus, even if a later control
  // then takes the press.
  app.set_focus(FocusedInput::None);
  if (app.screen() == Screen::Changes) {
    if (pane_covers && inside(memory.changes_list, p)) {
      app.window_memory().changes_focus = ChangesFocus::Files;
    } else if (!pane_covers && inside(memory.diff_view, p)) {
      app.window_memory().changes_focus = ChangesFocus::Diff;
    }
  }

  if (inside(memory.cancel_remote_button, p)) {
    app.cancel_remote();
    return;
  }
  if (inside(memory.navigation_toggle, p)) {
    effects::toggle_navigation(app);
    return;
  }
  // When the navigation pane overlays the content, a press in the content area at x = window.x0 +
  // PANE_WIDTH or further right closes it instead of reaching what lies beneath.
  if (memory.pane_overlay && app.navigation_open() && p.y >= memory.content.y0 &&
      p.x >= memory.window.x0 + window_geometry::PANE_WIDTH) {
    effects::close_overlay_pane(app);
    return;
  }
  for (const auto& [screen, rect] : memory.tabs) {
    if (rect.contains(p)) {
      app.set_screen(screen);
      return;
    }
  }
  if (inside(memory.diff_layout_control, p)) {
    effects::toggle_diff_layout(app);
    return;
  }
  if (inside(memory.syntax_toggle, p)) {
    effects::toggle_syntax(app);
    return;
  }
  if (inside(memory.continue_button, p)) {
    app.window_memory().pressed_control = memory.continue_button;
    effects::continue_stopped(app);
    return;
  }
  if (inside(memory.skip_button, p)) {
    app.window_memory().pressed_control = memory.skip_button;
    effects::skip_stopped_commit(app);
    return;
  }
  if (inside(memory.abort_merge_button, p)) {
    app.window_memory().pressed_control = memory.abort_merge_button;
    effects::abort_merge_button(app, armed);
    return;
  }
  press_screen(app, p, armed, pressed.modifiers, pressed.clicks);
}

// Keys go to the focused field, except for Enter, Escape and, in the path field, Tab. For example,
// Shift+Enter in the commit message gives line_break = true and reaches the input, while
// Ctrl+Shift+Enter gives line_break = false and commits.
void key_with_focus(GitClientApp& app, varo_ui::TextInput& input, const varo_ui::Event& event,
                    varo_ui::EventContext& context) {
  if (const auto* key = std::get_if<varo_ui::KeyPressed>(&event)) {
    // commit_box_key sees keys before the Enter logic; when it returns true, nothing else handles
    // the key.
    if (app.focus() == FocusedInput::CommitMessage && keys::commit_box_key(app, *key)) return;
    // Shift+Enter breaks the commit message's line; Enter and Ctrl+Enter commit.
    const bool line_break =
        app.focus() == FocusedInput::CommitMessage && key->modifiers.shift && !key->modifiers.ctrl;
    if (key->key == varo_ui::Key::Enter && !line_break) {
      switch (app.focus()) {
        case FocusedInput::CommitMessage:
          app.commit_from_window();
          break;
        case FocusedInput::BranchName:
          effects::create_branch(app);
          break;
        case FocusedInput::RepositoryPath:
          app.open_repository();
          break;
        // Enter in the hook output does nothing, and the return below keeps it from reaching the
        // input.
        case FocusedInput::HookOutput:
        case FocusedInput::None:
          break;
      }
      return;
    }
    // Escape both clears focus and disarms any pending confirmation.
    if (key->key == varo_ui::Key::Escape) {
      app.set_focus(FocusedInput::None);
      app.arm_confirmation(PendingConfirmation::none());
      return;
    }
    if (key->key == varo_ui::Key::Tab && app.focus() == FocusedInput::RepositoryPath) {
      // Tab replaces the path with the common part returned by complete_folder. In the other
      // fields, Tab falls through to the input.
      input.set_text(complete_folder(input.text()).common);
      return;
    }
  }
  input.handle_event(event, context);
}

void key_without_focus(GitClientApp& app, const varo_ui::KeyPressed& key) {
  const WindowMemory& memory = app.window_memory();
  // Key shortcuts do nothing while no repository is open.
  if (memory.empty_state) return;
  if (keys::changes_key(app, key)) return;
  // Ctrl+Z and Ctrl+Shift+Z share one branch. Shift is passed on so the effect can tell undo from
  // redo.
  if (key.key == varo_ui::Key::Character && key.modifiers.ctrl && !key.modifiers.alt &&
      !key.modifiers.super && (key.character == U'z' || key.character == U'Z')) {
    effects::undo_or_redo(app, key.modifiers.shift);
    return;
  }
  // Any other command-modifier combination is dropped here, so Ctrl+1 does not switch screens.
  if (key.modifiers.any_command()) return;
  switch (key.key) {
    case varo_ui::Key::Escape:
      // Escape first takes back an armed confirmation.
      if (app.pending_confirmation() != PendingConfirmation::none()) {
        app.arm_confirmation(PendingConfirmation::none());
      } else if (memory.pane_overlay && app.navigation_open()) {
        effects::close_overlay_pane(app);
      }
      return;
    case varo_ui::Key::Down:
      app.arm_confirmation(PendingConfirmation::none());
      effects::move_selection(app, +1);
      app.window_memory().reveal_selection = true;
      return;
    case varo_ui::Key::Up:
      app.arm_confirmation(PendingConfirmation::none());
      effects::move_selection(app, -1);
      app.window_memory().reveal_selection = true;
      return;
    case varo_ui::Key::PageUp:
    case varo_ui::Key::PageDown:
    case varo_ui::Key::Home:
    case varo_ui::Key::End:
      // In History the keys move the selected commit, and the list follows it.
      if (app.screen() == Screen::History && !inside(memory.commit_details, memory.pointer)) {
        app.arm_confirmation(PendingConfirmation::none());
        effects::move_selection_by_page(app, key.key);
        app.window_memory().reveal_selection = true;
        return;
      }
      scrolling::page_key(app, key.key);
      return;
    case varo_ui::Key::Character:
      break;
    default:
      return;
  }
  // Only lowercase d toggles the diff layout, and only plain characters without command modifiers
  // reach this switch.
  switch (key.character) {
    case U'1':
      app.set_screen(Screen::Changes);
      break;
    case U'2':
      app.set_screen(Screen::History);
      break;
    case U'3':
      app.set_screen(Screen::Branches);
      break;
    case U'd':
      effects::toggle_diff_layout(app);
      break;
    default:
      break;
  }
}

}  // namespace

void handle_event(GitClientApp& app, const varo_ui::Event& event, varo_ui::EventContext& context) {
  if (const auto* moved = std::get_if<varo_ui::PointerMoved>(&event)) {
    // While a scroll drag is active it consumes moves; hover, confirmation tracking and the
    // focused input are not updated.
    if (scrolling::drag(app, moved->position)) {
      app.window_memory().pointer = moved->position;
      return;
    }
    pointer_moved(app, moved->position);
    app.confirmation_pointer_moved(moved->position);
    // The move is also forwarded to the focused text input.
    if (auto* input = focused_input(app)) input->handle_event(event, context);
    return;
  }
  if (std::holds_alternative<varo_ui::PointerLeft>(event)) {
    // Leaving the window clears every hover state and the confirmation's pointer position.
    app.confirmation_pointer_moved(std::nullopt);
    app.set_hovered_hunk(std::nullopt);
    app.set_hovered_remote_button(std::nullopt);
    return;
  }
  if (const auto* w = std::get_if<varo_ui::WheelScrolled>(&event)) {
    // The expanded hook output scrolls within itself.
    if (inside(app.window_memory().hook_output_field, w->position)) {
      app.hook_output_text().handle_event(event, context);
      return;
    }
    // Wheel events are ignored while no repository is open.
    if (!app.window_memory().empty_state) scrolling::wheel(app, *w);
    return;
  }
  if (const auto* pressed = std::get_if<varo_ui::PointerPressed>(&event)) {
    press(app, *pressed, event, context);
    return;
  }
  if (std::holds_alternative<varo_ui::PointerReleased>(event)) {
    // Line picking is released before the scroll release, so a line-picking drag is always
    // released even when a scroll release takes the event.
    line_picking::release(app);
    if (scrolling::release(app)) return;
    if (auto* input = focused_input(app)) input->handle_event(event, context);
    return;
  }
  const bool keyboard = std::holds_alternative<varo_ui::KeyPressed>(event) ||
                        std::holds_alternative<varo_ui::KeyReleased>(event) ||
                        std::holds_alternative<varo_ui::TextCommitted>(event) ||
                        std::holds_alternative<varo_ui::PreeditChanged>(event);
  // Any event that is neither pointer nor keyboard is ignored.
  if (!keyboard) return;
  if (const auto* text = std::get_if<varo_ui::TextCommitted>(&event);
      text && std::exchange(app.window_memory().drop_next_text, false)) {
    return;
  }
  if (std::holds_alternative<varo_ui::KeyPressed>(event)) {
    // A key press clears the flag, so it can only drop text that arrives before the next key
    // press.
    app.window_memory().drop_next_text = false;
  }
  // The focused input receives every keyboard event kind, including releases and preedit. Without
  // focus, only key presses are used.
  if (auto* input = focused_input(app)) {
    key_with_focus(app, *input, event, context);
    return;
  }
  if (const auto* key = std::get_if<varo_ui::KeyPressed>(&event)) key_without_focus(app, *key);
}

}  // namespace git_client::main_window
