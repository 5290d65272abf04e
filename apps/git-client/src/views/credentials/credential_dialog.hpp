#pragma once

#include <optional>
#include <string_view>

#include "http_transport/interactive_credentials.hpp"
#include "transport/remote_job.hpp"
#include "varo_ui/access.hpp"
#include "varo_ui/event.hpp"
#include "varo_ui/geometry.hpp"
#include "varo_ui/root.hpp"
#include "varo_ui/text_input.hpp"

namespace git_client {

// Clickable places of the last drawn frame, for pointer input.
struct CredentialDialogHits {
  varo_ui::Rect panel;
  std::optional<varo_ui::Rect> remember;
  std::optional<varo_ui::Rect> sign_in;
  std::optional<varo_ui::Rect> cancel;
};

// Asks for a user name and a password or token when an HTTP(S) remote wanted credentials that no
// helper had. "Remember" (off each time it opens) lets the credential helpers keep them once the
// server accepted them. The password field draws masked, is never offered to assistive
// technology or the clipboard, and is wiped when the dialog closes. The dialog only collects the
// answer: its owner runs the job again with it.
class CredentialDialog {
 public:
  enum class Focus { Username, Password, Remember };

  CredentialDialog();
  ~CredentialDialog();
  CredentialDialog(const CredentialDialog&) = delete;
  CredentialDialog& operator=(const CredentialDialog&) = delete;

  // Opens for `request`, the user name filled in when the remote already names one.
  void open(CredentialsRequest request);
  // Closes and wipes what was typed.
  void close();
  bool is_open() const { return request_.has_value(); }
  const std::optional<CredentialsRequest>& request() const { return request_; }

  // Routes an event while open; returns whether it was used (an open dialog uses all input but
  // window events). On Sign in, `submitted` receives the answer and the dialog closes; Escape or
  // Cancel closes it with nothing.
  bool handle_event(const varo_ui::Event& event, varo_ui::EventContext& context,
                    std::optional<http::EnteredCredentials>& submitted);

  // The open dialog as accessibility nodes: a group "git.credentials" holding the two fields,
  // the toggle "git.credentials.remember" and the buttons "git.credentials.sign-in" and
  // "git.credentials.cancel".
  varo_ui::AccessNode accessibility() const;
  bool perform_semantic_action(std::string_view id, const varo_ui::SemanticAction& action,
                               std::optional<http::EnteredCredentials>& submitted);

  // The answer, closing the dialog; nothing (and the empty field focused) while a field is empty.
  std::optional<http::EnteredCredentials> submit();
  void set_focus(Focus focus);
  Focus focus() const { return focus_; }
  bool remember() const { return remember_; }
  void toggle_remember() { remember_ = !remember_; }
  bool can_submit() const;

  varo_ui::TextInput& username_input() { return username_; }
  const varo_ui::TextInput& username_input() const { return username_; }
  varo_ui::TextInput& password_input() { return password_; }
  const varo_ui::TextInput& password_input() const { return password_; }
  CredentialDialogHits& hits() { return hits_; }
  const CredentialDialogHits& hits() const { return hits_; }

 private:
  std::optional<CredentialsRequest> request_;
  varo_ui::TextInput username_;
  varo_ui::TextInput password_;
  bool remember_ = false;
  Focus focus_ = Focus::Username;
  CredentialDialogHits hits_;
};

}  // namespace git_client
