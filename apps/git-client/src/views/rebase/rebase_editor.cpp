/*
 * Holds the editable to-do list of an interactive rebase, where `steps_` and the parallel
 * `messages_` always move together and `selected_` indexes both. `focus_` decides whether keys
 * drive the list or go to the one shared message field. Keys, pointer presses, drags and
 * accessibility actions all end in `select`, `set_action`, `move_selected` or `request`. Pointer
 * input reads `hits_`, which the drawing code refills each frame, so a press is matched against
 * the rects of the last drawn frame. `edit_message` loads the field and `keep_message` writes it
 * back into the step; `select`, Start and the Escape, Tab and plain Enter keys save it before
 * focus leaves.
 */
#include "views/rebase/rebase_editor.hpp"

#include <algorithm>

#include "views/overlay_events.hpp"

namespace git_client {
namespace {

// `accessibility` gives these ids to its nodes and `perform_semantic_action` matches them; a row
// id is the prefix followed by the step's index in the whole list.
constexpr std::string_view START_ID = "git.rebase-editor.start";
constexpr std::string_view CANCEL_ID = "git.rebase-editor.cancel";
constexpr std::string_view ROW_PREFIX = "git.rebase-editor.row:";

// The keys of git's to-do list: p, r, e, s, f and d.
std::optional<RebaseAction> action_key(char32_t c) {
  // Only ASCII characters can name a command, because narrowing a larger code point to `char`
  // would drop its high bits and could turn into an unrelated letter.
  if (c > 0x7f) return std::nullopt;
  return rebase_action_named(std::string(1, static_cast<char>(c)));
}

// A press on a row's command pill advances it one step through pick, reword, edit, squash, fixup,
// drop and back to pick.
RebaseAction next_action(RebaseAction action) {
  switch (action) {
    case RebaseAction::Pick:
      return RebaseAction::Reword;
    case RebaseAction::Reword:
      return RebaseAction::Edit;
    case RebaseAction::Edit:
      return RebaseAction::Squash;
    case RebaseAction::Squash:
      return RebaseAction::Fixup;
    case RebaseAction::Fixup:
      return RebaseAction::Drop;
    case RebaseAction::Drop:
      break;
  }
  return RebaseAction::Pick;
}

// Only these two commands keep a typed message; `request` clears the message of every other
// command.
bool takes_message(RebaseAction action) {
  return action == RebaseAction::Reword || action == RebaseAction::Squash;
}

}  // namespace

// One field serves every row; `edit_message` refills it for whichever step is selected.
RebaseEditor::RebaseEditor()
    : message_(varo_ui::TextInput::local()
                   .with_id("git.rebase-editor.message")
                   .with_label("Message")
                   .with_placeholder("Leave empty to keep git's message")
                   .with_multiline(4)) {}

void RebaseEditor::open(std::string onto, std::string title, std::vector<RebaseStep> steps,
                        std::vector<std::string> messages) {
  // Closing first resets selection, focus, drag, error and hit rects, so nothing from an earlier
  // list carries over.
  close();
  onto_ = std::move(onto);
  title_ = std::move(title);
  steps_ = std::move(steps);
  messages_ = std::move(messages);
  // Pads with empty strings, or drops extras, so `messages_` stays index-aligned with `steps_`,
  // which later code indexes directly.
  messages_.resize(steps_.size());
}

void RebaseEditor::close() {
  // Resetting `onto_` is what makes `is_open` false.
  onto_.reset();
  title_.clear();
  steps_.clear();
  messages_.clear();
  selected_ = 0;
  focus_ = Focus::List;
  message_.set_text("");
  message_.set_focused(false);
  dragged_.reset();
  error_.reset();
  // Clearing the hit rects keeps a press that arrives before the next draw from landing on rows of
  // the old list.
  hits_ = {};
}

void RebaseEditor::select(std::size_t row) {
  // Rows past the end are ignored, so Down on the last row changes nothing.
  if (row >= steps_.size()) return;
  // `keep_message` writes to `steps_[selected_]`, so it must run before the index changes or the
  // text would land on the newly selected step.
  if (focus_ == Focus::Message) keep_message();
  selected_ = row;
}

void RebaseEditor::set_action(RebaseAction action) {
  if (selected_ >= steps_.size()) return;
  const bool melds = action == RebaseAction::Squash || action == RebaseAction::Fixup;
  // Squash and fixup meld into the step above, which row 0 lacks; the step keeps its old command
  // and only the error is set.
  if (melds && selected_ == 0) {
    error_ = "The first commit has nothing before it to meld into";
    return;
  }
  error_.reset();
  steps_[selected_].action = action;
  // Choosing reword or squash moves straight into the message field.
  if (takes_message(action)) edit_message();
}

void RebaseEditor::move_selected(int by) {
  if (steps_.empty()) return;
  // Only the sign of `by` counts, and zero acts like a positive step. Example: selected 2 of 5
  // with `by` 1 gives `to` 3; selected 0 with `by` -1 gives 0, which returns unchanged.
  const std::size_t to =
      by < 0 ? (selected_ == 0 ? 0 : selected_ - 1) : std::min(selected_ + 1, steps_.size() - 1);
  if (to == selected_) return;
  std::swap(steps_[selected_], steps_[to]);
  // The message swaps with its step, keeping the two vectors aligned.
  std::swap(messages_[selected_], messages_[to]);
  selected_ = to;
  error_.reset();
}

// The message field takes the selected commit's chosen message, or for a reword the commit's
// own to start from.
void RebaseEditor::edit_message() {
  // No range check here; both callers reach this only with `selected_` inside the list.
  const RebaseStep& step = steps_[selected_];
  std::string text = step.message;
  // A chosen message wins; an empty reword starts from the commit's whole message, while an empty
  // squash starts blank.
  if (text.empty() && step.action == RebaseAction::Reword) text = messages_[selected_];
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // Trailing newlines are stripped so the field shows no empty last lines.
  message_.set_text(text);
  focus_ = Focus::Message;
  message_.set_focused(true);
}

void RebaseEditor::keep_message() {
  // Runs only while the field has focus, which only `edit_message` grants, so `selected_` is in
  // range.
  RebaseStep& step = steps_[selected_];
  std::string text(message_.text());
  // Unchanged, the reword keeps git's own message.
  std::string original = messages_[selected_];
  while (!original.empty() && original.back() == '\n') original.pop_back();
  // `original` was stripped exactly as `edit_message` stripped it, so an untouched field compares
  // equal; a squash always keeps what the field holds, even empty.
  step.message = (step.action == RebaseAction::Reword && text == original) ? std::string() : text;
  focus_ = Focus::List;
  message_.set_focused(false);
}

std::optional<RebaseRequest> RebaseEditor::request() const {
  if (!is_open() || steps_.empty()) return std::nullopt;
  // The editor stays open after building a request, and the returned list is a copy.
  std::vector<RebaseStep> todo = steps_;
  for (auto& step : todo) {
    if (!takes_message(step.action)) step.message.clear();
  }
  return RebaseRequest{*onto_, std::move(todo)};
}

std::optional<std::size_t> RebaseEditor::row_at(varo_ui::Point p) const {
  for (std::size_t i = 0; i < hits_.rows.size(); ++i) {
    // `hits_.rows` covers only the drawn rows, so the index is offset by `first_row`; points
    // outside every drawn row give nothing.
    if (hits_.rows[i].contains(p)) return hits_.first_row + i;
  }
  return std::nullopt;
}

bool RebaseEditor::handle_event(const varo_ui::Event& event, varo_ui::EventContext& context,
                                std::optional<RebaseRequest>& submitted) {
  if (!is_open()) return false;
  if (passes_under_overlay(event)) return false;
  if (const auto* key = std::get_if<varo_ui::KeyPressed>(&event)) {
    if (focus_ == Focus::Message) {
      // Only these keys leave the field; Shift+Enter and every other key fall through to the field
      // at the end of this method.
      if (key->key == varo_ui::Key::Escape || key->key == varo_ui::Key::Tab ||
          (key->key == varo_ui::Key::Enter && !key->modifiers.shift)) {
        keep_message();
        return true;
      }
    } else {
      // With Alt or Ctrl the arrows move the commit itself instead of the selection.
      const bool moving = key->modifiers.alt || key->modifiers.ctrl;
      switch (key->key) {
        case varo_ui::Key::Escape:
          close();
          return true;
        case varo_ui::Key::Enter:
          // Gives `nullopt` when the list is empty, but the key is still consumed.
          submitted = request();
          return true;
        case varo_ui::Key::Up:
          moving ? move_selected(-1) : select(selected_ == 0 ? 0 : selected_ - 1);
          return true;
        case varo_ui::Key::Down:
          moving ? move_selected(1) : select(selected_ + 1);
          return true;
        case varo_ui::Key::Tab:
          if (selected_ < steps_.size() && takes_message(steps_[selected_].action)) {
            edit_message();
          }
          return true;
        case varo_ui::Key::Character:
          // Characters typed with a command modifier are swallowed so shortcuts never change a
          // commit's command.
          if (key->modifiers.any_command()) return true;
          if (key->character == U'a') {
            // The fixup!/squash! commits move under the commits they name.
            std::vector<std::pair<RebaseStep, std::string>> rows;
            // `messages_` is not part of `RebaseStep`, so each message is saved with its step and
            // matched back by commit id after reordering; `selected_` keeps its index, not its
            // commit.
            for (std::size_t i = 0; i < steps_.size(); ++i)
              rows.emplace_back(steps_[i], messages_[i]);
            steps_ = autosquashed(steps_);
            for (std::size_t i = 0; i < steps_.size(); ++i) {
              for (const auto& [step, message] : rows) {
                if (step.commit == steps_[i].commit) messages_[i] = message;
              }
            }
            return true;
          }
          // Characters that name no command are swallowed too.
          if (auto action = action_key(key->character)) set_action(*action);
          return true;
        default:
          return true;
      }
    }
  }
  if (const auto* press = std::get_if<varo_ui::PointerPressed>(&event)) {
    const varo_ui::Point p = press->position;
    // A press outside the panel does nothing but is still consumed, so the editor behaves as
    // modal.
    if (!hits_.panel.contains(p)) return true;
    if (hits_.start && hits_.start->contains(p)) {
      // Saving the open message first makes the request include what was just typed.
      if (focus_ == Focus::Message) keep_message();
      submitted = request();
      return true;
    }
    if (hits_.cancel && hits_.cancel->contains(p)) {
      close();
      return true;
    }
    // The field gets presses only while it has focus; otherwise a press there falls through to the
    // row checks.
    if (focus_ == Focus::Message && message_.last_rect().contains(p)) {
      message_.handle_event(event, context);
      return true;
    }
    // Pills lie inside their rows, so they are checked before `row_at`; selecting first makes
    // `set_action` act on the pressed row.
    for (std::size_t i = 0; i < hits_.actions.size(); ++i) {
      if (hits_.actions[i].contains(p)) {
        select(hits_.first_row + i);
        set_action(next_action(steps_[selected_].action));
        return true;
      }
    }
    if (auto row = row_at(p)) {
      select(*row);
      // A press on a row also arms dragging until the pointer is released.
      dragged_ = *row;
    }
    return true;
  }
  if (const auto* moved = std::get_if<varo_ui::PointerMoved>(&event)) {
    // A pressed row follows the pointer through the list.
    if (dragged_ && focus_ == Focus::List) {
      // Each move event shifts the row at most one place and `dragged_` follows it, so a fast
      // pointer catches up over several events.
      if (auto row = row_at(moved->position); row && *row != selected_) {
        move_selected(*row < selected_ ? -1 : 1);
        dragged_ = selected_;
      }
    }
    if (focus_ == Focus::Message) message_.handle_event(event, context);
    return true;
  }
  if (std::holds_alternative<varo_ui::PointerReleased>(event)) {
    // Releasing ends any drag, wherever the pointer is.
    dragged_.reset();
    if (focus_ == Focus::Message) message_.handle_event(event, context);
    return true;
  }
  // Key presses the message branch did not claim and all remaining events reach the field only
  // while it has focus.
  if (focus_ == Focus::Message) message_.handle_event(event, context);
  return true;
}

varo_ui::AccessNode RebaseEditor::accessibility() const {
  auto group = varo_ui::AccessNode::make("git.rebase-editor", varo_ui::AccessRole::Group,
                                         "Interactive rebase", hits_.panel);
  group.description = title_;
  for (std::size_t i = 0; i < steps_.size(); ++i) {
    varo_ui::Rect rect{};
    // Only drawn rows have a rect; rows scrolled out of view get an empty one.
    if (i >= hits_.first_row && i - hits_.first_row < hits_.rows.size()) {
      rect = hits_.rows[i - hits_.first_row];
    }
    auto row = varo_ui::AccessNode::make(
        std::string(ROW_PREFIX) + std::to_string(i), varo_ui::AccessRole::ListItem,
        std::string(rebase_action_name(steps_[i].action)) + " " + steps_[i].commit.substr(0, 7) +
            " " + steps_[i].summary,
        rect);
    row.focused = i == selected_;
    group.children.push_back(std::move(row));
  }
  if (focus_ == Focus::Message) group.children.push_back(message_.accessibility());
  auto start = varo_ui::AccessNode::make(std::string(START_ID), varo_ui::AccessRole::Button,
                                         "Start rebase", hits_.start.value_or(varo_ui::Rect{}));
  // An error is exposed as the Start button's description.
  if (error_) start.description = *error_;
  group.children.push_back(std::move(start));
  group.children.push_back(varo_ui::AccessNode::make(std::string(CANCEL_ID),
                                                     varo_ui::AccessRole::Button, "Cancel",
                                                     hits_.cancel.value_or(varo_ui::Rect{})));
  return group;
}

bool RebaseEditor::perform_semantic_action(std::string_view id,
                                           const varo_ui::SemanticAction& action,
                                           std::optional<RebaseRequest>& submitted) {
  if (!is_open()) return false;
  const bool activate = action.kind == varo_ui::SemanticActionKind::Activate;
  // The field handles its own actions, whether or not it has focus.
  if (id == message_.id()) return message_.perform_action(action);
  if (id.starts_with(ROW_PREFIX)) {
    const std::string index(id.substr(ROW_PREFIX.size()));
    // Accepting only digits keeps non-numeric text away from `stoul`; an index past the end is
    // then ignored by `select`.
    if (activate && !index.empty() &&
        std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      select(std::stoul(index));
    }
    return true;
  }
  if (id == START_ID) {
    if (activate) submitted = request();
    return true;
  }
  if (id == CANCEL_ID) {
    if (activate) close();
    return true;
  }
  // Unknown ids return false so the owner can route them elsewhere; known ids report handled even
  // for actions other than Activate.
  return false;
}

}  // namespace git_client
