/*
 * A modal editor for the resolved text of one conflict. open stores the file path, conflict index
 * and title and fills the multiline input; close clears all of it. handle_event and
 * perform_semantic_action route keys, pointer presses and accessibility actions. A save is
 * reported by filling `submitted` from request(), without writing anything or closing. hits_ holds
 * the last drawn frame's rectangles and is read here to route clicks. An error set through
 * show_error is cleared as soon as the text changes.
 */
#include "views/conflicts/conflict_editor.hpp"

#include "views/overlay_events.hpp"

namespace git_client {
namespace {

constexpr std::string_view SAVE_ID = "git.conflict-editor.save";
constexpr std::string_view CANCEL_ID = "git.conflict-editor.cancel";

}  // namespace

ConflictEditor::ConflictEditor()
    : input_(varo_ui::TextInput::local()
                 .with_id("git.conflict-editor.text")
                 .with_label("Result")
                 .with_multiline(14)) {}

void ConflictEditor::open(std::string path, std::size_t conflict, std::string title,
                          std::string text) {
  // Closing first drops the error and hit rectangles left from any earlier conflict.
  close();
  path_ = std::move(path);
  conflict_ = conflict;
  title_ = std::move(title);
  input_.set_text(text);
  input_.set_focused(true);
}

void ConflictEditor::close() {
  path_.reset();
  title_.clear();
  input_.set_text("");
  input_.set_focused(false);
  error_.reset();
  hits_ = {};
}

// Copies the current text, so the result does not depend on later edits.
std::optional<ConflictResult> ConflictEditor::request() const {
  if (!is_open()) return std::nullopt;
  return ConflictResult{*path_, conflict_, std::string(input_.text())};
}

bool ConflictEditor::handle_event(const varo_ui::Event& event, varo_ui::EventContext& context,
                                  std::optional<ConflictResult>& submitted) {
  if (!is_open()) return false;
  if (passes_under_overlay(event)) return false;
  if (const auto* key = std::get_if<varo_ui::KeyPressed>(&event)) {
    if (key->key == varo_ui::Key::Escape) {
      close();
      return true;
    }
    // Only Ctrl+Enter submits; a plain Enter falls through to the input as a line break. The
    // editor stays open after submitting.
    if (key->key == varo_ui::Key::Enter && key->modifiers.ctrl) {
      submitted = request();
      return true;
    }
  }
  if (const auto* press = std::get_if<varo_ui::PointerPressed>(&event)) {
    // A press outside the panel is swallowed, so it reaches neither the input nor what lies under
    // the overlay.
    if (!hits_.panel.contains(press->position)) return true;
    if (hits_.save && hits_.save->contains(press->position)) {
      submitted = request();
      return true;
    }
    if (hits_.cancel && hits_.cancel->contains(press->position)) {
      close();
      return true;
    }
  }
  // The text is compared before and after, so any edit clears a shown error.
  const std::string before(input_.text());
  input_.handle_event(event, context);
  if (input_.text() != before) error_.reset();
  // Every event that gets this far counts as used while the editor is open.
  return true;
}

varo_ui::AccessNode ConflictEditor::accessibility() const {
  auto group = varo_ui::AccessNode::make("git.conflict-editor", varo_ui::AccessRole::Group,
                                         "Write the result", hits_.panel);
  group.description = title_;
  group.children.push_back(input_.accessibility());
  auto save = varo_ui::AccessNode::make(std::string(SAVE_ID), varo_ui::AccessRole::Button,
                                        "Use this result", hits_.save.value_or(varo_ui::Rect{}));
  if (error_) save.description = *error_;
  group.children.push_back(std::move(save));
  group.children.push_back(varo_ui::AccessNode::make(std::string(CANCEL_ID),
                                                     varo_ui::AccessRole::Button, "Cancel",
                                                     hits_.cancel.value_or(varo_ui::Rect{})));
  return group;
}

bool ConflictEditor::perform_semantic_action(std::string_view id,
                                             const varo_ui::SemanticAction& action,
                                             std::optional<ConflictResult>& submitted) {
  if (!is_open()) return false;
  const bool activate = action.kind == varo_ui::SemanticActionKind::Activate;
  if (id == input_.id()) return input_.perform_action(action);
  // Actions other than Activate on a button are accepted but do nothing.
  if (id == SAVE_ID) {
    if (activate) submitted = request();
    return true;
  }
  if (id == CANCEL_ID) {
    if (activate) close();
    return true;
  }
  return false;
}

}  // namespace git_client
