/*
 * Holds the state of the tag form: the target commit, its title, two text inputs, focus, an error
 * and the last frame's hit rects. It turns keys, pointer presses and accessibility actions into
 * closing, focus moves or a TagRequest. is_open rests only on target_, and open() goes through
 * close(), so each opening starts with empty fields and no error. request() leaves the form open
 * for its owner to close or to fill with show_error. Pointer input is tested against hits_, which
 * only drawing fills in.
 */
#include "views/tags/tag_form.hpp"

#include "common/text.hpp"
#include "views/overlay_events.hpp"

namespace git_client {
namespace {

// These ids are matched in perform_semantic_action and published as the button node ids in
// accessibility().
constexpr std::string_view CREATE_ID = "git.tag-form.create";
constexpr std::string_view CANCEL_ID = "git.tag-form.cancel";

}  // namespace

TagForm::TagForm()
    : name_(varo_ui::TextInput::local()
                .with_id("git.tag-form.name")
                .with_kind(varo_ui::InputKind::Name)
                .with_label("Tag name")
                .with_placeholder("v1.0")),
      message_(varo_ui::TextInput::local()
                   .with_id("git.tag-form.message")
                   .with_label("Message (optional: makes an annotated tag)")
                   .with_placeholder("Leave empty for a lightweight tag")
                   .with_multiline(3)) {}

void TagForm::open(std::string target, std::string title) {
  // Clearing first drops the previous opening's typed text, error and hit rects.
  close();
  target_ = std::move(target);
  title_ = std::move(title);
  set_focus(Focus::Name);
}

void TagForm::close() {
  target_.reset();
  title_.clear();
  name_.set_text("");
  message_.set_text("");
  name_.set_focused(false);
  message_.set_focused(false);
  error_.reset();
  // The hit rects go back to defaults until the next draw records them again.
  hits_ = {};
}

void TagForm::set_focus(Focus focus) {
  focus_ = focus;
  name_.set_focused(focus == Focus::Name);
  message_.set_focused(focus == Focus::Message);
}

// Only the name must hold something other than blanks; an empty message is allowed and asks for a
// lightweight tag.
bool TagForm::can_submit() const {
  return is_open() && !is_blank(name_.text());
}

std::optional<TagRequest> TagForm::request() {
  if (!is_open()) return std::nullopt;
  if (!can_submit()) {
    set_focus(Focus::Name);
    return std::nullopt;
  }
  // The name is trimmed but the message is passed as typed. The target is copied, so the form
  // keeps its own value.
  return TagRequest{std::string(trim_unicode(name_.text())), *target_,
                    std::string(message_.text())};
}

bool TagForm::handle_event(const varo_ui::Event& event, varo_ui::EventContext& context,
                           std::optional<TagRequest>& submitted) {
  // A closed form reports the event as unused, so it can reach whatever is underneath.
  if (!is_open()) return false;
  if (passes_under_overlay(event)) return false;
  if (const auto* key = std::get_if<varo_ui::KeyPressed>(&event)) {
    switch (key->key) {
      case varo_ui::Key::Escape:
        close();
        return true;
      case varo_ui::Key::Enter:
        // Shift+Enter breaks the message's line; Enter alone creates the tag.
        if (focus_ == Focus::Message && key->modifiers.shift) break;
        submitted = request();
        return true;
      case varo_ui::Key::Tab:
        set_focus(focus_ == Focus::Name ? Focus::Message : Focus::Name);
        return true;
      default:
        break;
    }
  }
  if (const auto* press = std::get_if<varo_ui::PointerPressed>(&event)) {
    // A press outside the panel is consumed and does nothing, so the form behaves as a modal.
    if (!hits_.panel.contains(press->position)) return true;
    if (hits_.create && hits_.create->contains(press->position)) {
      submitted = request();
      return true;
    }
    if (hits_.cancel && hits_.cancel->contains(press->position)) {
      close();
      return true;
    }
    // Focus moves before the press is routed below, so the clicked field gets the press.
    if (name_.last_rect().contains(press->position)) set_focus(Focus::Name);
    if (message_.last_rect().contains(press->position)) set_focus(Focus::Message);
  }
  // Every other event goes to the focused input. Comparing its text before and after clears the
  // error only on a real edit, not on caret moves or clicks.
  varo_ui::TextInput& input = focus_ == Focus::Name ? name_ : message_;
  const std::string before(input.text());
  input.handle_event(event, context);
  if (input.text() != before) error_.reset();
  // While open, the form reports every event it did not let pass through as used.
  return true;
}

varo_ui::AccessNode TagForm::accessibility() const {
  auto group = varo_ui::AccessNode::make("git.tag-form", varo_ui::AccessRole::Group, "Create tag",
                                         hits_.panel);
  group.description = title_;
  group.children.push_back(name_.accessibility());
  group.children.push_back(message_.accessibility());
  auto create = varo_ui::AccessNode::make(std::string(CREATE_ID), varo_ui::AccessRole::Button,
                                          "Create tag", hits_.create.value_or(varo_ui::Rect{}));
  // The disabled state follows can_submit, and a pending error becomes the button's description.
  create.disabled = !can_submit();
  if (error_) create.description = *error_;
  group.children.push_back(std::move(create));
  group.children.push_back(varo_ui::AccessNode::make(std::string(CANCEL_ID),
                                                     varo_ui::AccessRole::Button, "Cancel",
                                                     hits_.cancel.value_or(varo_ui::Rect{})));
  return group;
}

bool TagForm::perform_semantic_action(std::string_view id, const varo_ui::SemanticAction& action,
                                      std::optional<TagRequest>& submitted) {
  if (!is_open()) return false;
  const bool activate = action.kind == varo_ui::SemanticActionKind::Activate;
  // Actions on a field go to that field's own handler. A Focus action also moves the form's focus
  // so that both stay in step.
  if (id == name_.id() || id == message_.id()) {
    const bool name = id == name_.id();
    if (action.kind == varo_ui::SemanticActionKind::Focus) {
      set_focus(name ? Focus::Name : Focus::Message);
    }
    return (name ? name_ : message_).perform_action(action);
  }
  if (id == CREATE_ID) {
    // Actions other than Activate on the buttons are still claimed but change nothing.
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
