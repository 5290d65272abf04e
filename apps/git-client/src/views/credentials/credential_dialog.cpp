/*
 * Holds the sign-in dialog's state: the open request, two text inputs, the Remember flag, which of
 * three places has focus, and the hit rectangles the draw code fills in. open and close reset all
 * of it. handle_event and perform_semantic_action are the two entry points; they route keys,
 * pointer presses and assistive actions to focus changes, the toggle, submit or close. Credentials
 * leave only through submit, which closes the dialog and so wipes the password.
 */
#include "views/credentials/credential_dialog.hpp"

#include "views/overlay_events.hpp"

namespace git_client {
namespace {

constexpr std::string_view REMEMBER_ID = "git.credentials.remember";
constexpr std::string_view SIGN_IN_ID = "git.credentials.sign-in";
constexpr std::string_view CANCEL_ID = "git.credentials.cancel";

// True when none of Ctrl, Alt or Super is held; Shift does not count, so a shifted space still
// ticks the box.
bool plain(const varo_ui::Modifiers& m) {
  return !m.ctrl && !m.alt && !m.super;
}

}  // namespace

CredentialDialog::CredentialDialog()
    : username_(varo_ui::TextInput::local()
                    .with_id("git.credentials.username")
                    .with_kind(varo_ui::InputKind::Name)
                    .with_label("User name")),
      password_(varo_ui::TextInput::local()
                    .with_id("git.credentials.password")
                    .with_kind(varo_ui::InputKind::Password)
                    .with_label("Password or token")) {}

// The password is wiped on destruction as well as on close.
CredentialDialog::~CredentialDialog() {
  password_.wipe();
}

void CredentialDialog::open(CredentialsRequest request) {
  // Closing first means a dialog reopened for another request keeps no password, Remember choice
  // or hits from the last one.
  close();
  username_.set_text(request.needed.username.value_or(""));
  request_ = std::move(request);
  remember_ = false;
  // Focus starts on the first empty field: when the remote already gave a user name, that is the
  // password.
  set_focus(username_.text().empty() ? Focus::Username : Focus::Password);
}

void CredentialDialog::close() {
  request_.reset();
  password_.wipe();
  username_.set_text("");
  username_.set_focused(false);
  password_.set_focused(false);
  remember_ = false;
  hits_ = {};
}

void CredentialDialog::set_focus(Focus focus) {
  focus_ = focus;
  username_.set_focused(focus == Focus::Username);
  password_.set_focused(focus == Focus::Password);
}

bool CredentialDialog::can_submit() const {
  return is_open() && !username_.text().empty() && !password_.text().empty();
}

std::optional<http::EnteredCredentials> CredentialDialog::submit() {
  if (!is_open()) return std::nullopt;
  if (username_.text().empty() || password_.text().empty()) {
    // With both fields empty the user name gets focus, since it is checked first.
    set_focus(username_.text().empty() ? Focus::Username : Focus::Password);
    return std::nullopt;
  }
  // Built before close(), because close() clears request_ and wipes the password this reads.
  http::EnteredCredentials entered{
      request_->needed.url, http::Credentials(username_.text(), password_.text()), remember_};
  close();
  return entered;
}

bool CredentialDialog::handle_event(const varo_ui::Event& event, varo_ui::EventContext& context,
                                    std::optional<http::EnteredCredentials>& submitted) {
  if (!is_open()) return false;
  if (passes_under_overlay(event)) return false;
  if (const auto* key = std::get_if<varo_ui::KeyPressed>(&event)) {
    switch (key->key) {
      case varo_ui::Key::Escape:
        close();
        return true;
      case varo_ui::Key::Enter:
        submitted = submit();
        return true;
      case varo_ui::Key::Tab: {
        // Focus values 0 to 2 cycle modulo 3: Tab adds 1, Shift+Tab adds 2, which is one step
        // back. For example, Username (0) with Shift gives (0 + 2) % 3 = 2, Remember.
        const int step = key->modifiers.shift ? 2 : 1;
        set_focus(static_cast<Focus>((static_cast<int>(focus_) + step) % 3));
        return true;
      }
      case varo_ui::Key::Character:
        if (focus_ == Focus::Remember && key->character == U' ' && plain(key->modifiers)) {
          toggle_remember();
          return true;
        }
        break;
      default:
        break;
    }
  }
  if (const auto* press = std::get_if<varo_ui::PointerPressed>(&event)) {
    // A press outside the panel is used and does nothing, so nothing under the modal dialog gets
    // it.
    if (!hits_.panel.contains(press->position)) return true;
    if (hits_.sign_in && hits_.sign_in->contains(press->position)) {
      submitted = submit();
      return true;
    }
    if (hits_.cancel && hits_.cancel->contains(press->position)) {
      close();
      return true;
    }
    if (hits_.remember && hits_.remember->contains(press->position)) {
      set_focus(Focus::Remember);
      toggle_remember();
      return true;
    }
    // A press elsewhere in the panel only moves focus when it lands on a field; it then falls
    // through below so the field can place its caret.
    if (username_.last_rect().contains(press->position)) set_focus(Focus::Username);
    if (password_.last_rect().contains(press->position)) set_focus(Focus::Password);
  }
  // Any event left reaches only the focused field; with Remember focused, typing goes nowhere.
  if (focus_ == Focus::Username) username_.handle_event(event, context);
  if (focus_ == Focus::Password) password_.handle_event(event, context);
  return true;
}

varo_ui::AccessNode CredentialDialog::accessibility() const {
  auto group = varo_ui::AccessNode::make("git.credentials", varo_ui::AccessRole::Group, "Sign in",
                                         hits_.panel);
  if (request_) group.description = request_->needed.url;
  group.children.push_back(username_.accessibility());
  group.children.push_back(password_.accessibility());
  auto remember = varo_ui::AccessNode::make(std::string(REMEMBER_ID), varo_ui::AccessRole::Toggle,
                                            "Remember", hits_.remember.value_or(varo_ui::Rect{}));
  remember.value = remember_ ? "on" : "off";
  remember.focused = focus_ == Focus::Remember;
  group.children.push_back(std::move(remember));
  auto sign_in = varo_ui::AccessNode::make(std::string(SIGN_IN_ID), varo_ui::AccessRole::Button,
                                           "Sign in", hits_.sign_in.value_or(varo_ui::Rect{}));
  // Sign in reads as disabled while either field is empty.
  sign_in.disabled = !can_submit();
  group.children.push_back(std::move(sign_in));
  group.children.push_back(varo_ui::AccessNode::make(std::string(CANCEL_ID),
                                                     varo_ui::AccessRole::Button, "Cancel",
                                                     hits_.cancel.value_or(varo_ui::Rect{})));
  return group;
}

bool CredentialDialog::perform_semantic_action(std::string_view id,
                                               const varo_ui::SemanticAction& action,
                                               std::optional<http::EnteredCredentials>& submitted) {
  if (!is_open()) return false;
  const bool activate = action.kind == varo_ui::SemanticActionKind::Activate;
  // Actions on a field go to the input itself; a Focus action also moves the dialog's focus so
  // later keys go to that field.
  if (id == username_.id() || id == password_.id()) {
    const bool username = id == username_.id();
    if (action.kind == varo_ui::SemanticActionKind::Focus) {
      set_focus(username ? Focus::Username : Focus::Password);
    }
    return (username ? username_ : password_).perform_action(action);
  }
  // The toggle and both buttons accept any action on their id, but only Activate changes anything.
  if (id == REMEMBER_ID) {
    if (activate) toggle_remember();
    return true;
  }
  if (id == SIGN_IN_ID) {
    if (activate) submitted = submit();
    return true;
  }
  if (id == CANCEL_ID) {
    if (activate) close();
    return true;
  }
  // Any other id is not part of this dialog.
  return false;
}

}  // namespace git_client
