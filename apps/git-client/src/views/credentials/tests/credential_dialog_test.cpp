/*
 * Tests the credential dialog through its public calls. The harness opens it for a push to one
 * URL, optionally with a known user name, and feeds it key presses and committed text. send also
 * checks that the open dialog uses each event, and returns any answer it produced. The cases cover
 * initial focus, submitting and wiping, empty fields, Tab cycling with Escape, and the
 * accessibility tree with its semantic actions.
 */
#include <gtest/gtest.h>

#include "varo_ui/app.hpp"
#include "views/credentials/credential_dialog.hpp"

namespace git_client {
namespace {

using varo_ui::Key;
using varo_ui::KeyPressed;
using Focus = CredentialDialog::Focus;

constexpr varo_ui::Modifiers kShift{true, false, false, false};
const std::string kUrl = "https://example.test/team/repo.git";

struct Harness {
  varo_ui::app::App app{"test"};
  varo_ui::MemoryClipboard clipboard;
  varo_ui::EventContext context{app, clipboard};
  CredentialDialog dialog;

  explicit Harness(std::optional<std::string> username = std::nullopt) {
    dialog.open(CredentialsRequest{RemoteJobKind::Push, "origin", {kUrl, std::move(username)}});
  }
  std::optional<http::EnteredCredentials> send(const varo_ui::Event& event) {
    std::optional<http::EnteredCredentials> submitted;
    EXPECT_TRUE(dialog.handle_event(event, context, submitted));
    return submitted;
  }
  std::optional<http::EnteredCredentials> key(Key k, varo_ui::Modifiers mods = {}) {
    return send(KeyPressed{k, 0, mods, false});
  }
  void type(const std::string& text) { send(varo_ui::TextCommitted{text}); }
};

TEST(CredentialDialog, OpensOnTheFirstFieldToFillWithRememberOff) {
  Harness bare;
  EXPECT_EQ(bare.dialog.focus(), Focus::Username);
  EXPECT_FALSE(bare.dialog.remember());
  Harness named("alice");
  EXPECT_EQ(named.dialog.username_input().text(), "alice");
  EXPECT_EQ(named.dialog.focus(), Focus::Password);
}

TEST(CredentialDialog, EnterSubmitsWhatWasTypedAndClosesWiped) {
  Harness h;
  h.type("alice");
  h.key(Key::Tab);
  h.type("s3cret token");
  h.key(Key::Tab);
  // Two Tabs from the user name put focus on Remember, so a plain space ticks it.
  h.send(KeyPressed{Key::Character, U' ', {}, false});
  EXPECT_TRUE(h.dialog.remember());
  auto submitted = h.key(Key::Enter);
  ASSERT_TRUE(submitted);
  EXPECT_EQ(submitted->url, kUrl);
  EXPECT_EQ(submitted->credentials.username, "alice");
  EXPECT_EQ(submitted->credentials.password, "s3cret token");
  EXPECT_TRUE(submitted->remember);
  EXPECT_FALSE(h.dialog.is_open());
  EXPECT_EQ(h.dialog.password_input().text(), "");
  // undo() failing shows the wipe also left nothing in the input's history to bring back.
  EXPECT_FALSE(h.dialog.password_input().undo());
}

TEST(CredentialDialog, EmptyFieldKeepsTheDialogOpenOnIt) {
  struct Case {
    std::string username, password;
    Focus focus;
  };
  for (const auto& c : {Case{"", "pw", Focus::Username}, Case{"alice", "", Focus::Password}}) {
    Harness h;
    h.dialog.username_input().set_text(c.username);
    h.dialog.password_input().set_text(c.password);
    // Focus is moved away first, so the test sees Enter move it back to the empty field.
    h.dialog.set_focus(Focus::Remember);
    EXPECT_FALSE(h.key(Key::Enter));
    EXPECT_TRUE(h.dialog.is_open());
    EXPECT_EQ(h.dialog.focus(), c.focus);
  }
}

TEST(CredentialDialog, TabCyclesBothWaysAndEscapeCancels) {
  Harness h;
  h.key(Key::Tab);
  EXPECT_EQ(h.dialog.focus(), Focus::Password);
  EXPECT_TRUE(h.dialog.password_input().focused());
  EXPECT_FALSE(h.dialog.username_input().focused());
  // Shift+Tab goes back from Password to Username, and a second one wraps round to Remember.
  h.key(Key::Tab, kShift);
  EXPECT_EQ(h.dialog.focus(), Focus::Username);
  h.key(Key::Tab, kShift);
  EXPECT_EQ(h.dialog.focus(), Focus::Remember);
  h.dialog.password_input().set_text("typed");
  EXPECT_FALSE(h.key(Key::Escape));
  EXPECT_FALSE(h.dialog.is_open());
  EXPECT_EQ(h.dialog.password_input().text(), "");
}

TEST(CredentialDialog, AccessibilityNeverShowsThePasswordAndCanSignIn) {
  Harness h;
  std::optional<http::EnteredCredentials> submitted;
  using varo_ui::SemanticAction;
  ASSERT_TRUE(h.dialog.perform_semantic_action("git.credentials.username",
                                               SemanticAction::set_value("bob"), submitted));
  ASSERT_TRUE(h.dialog.perform_semantic_action("git.credentials.password",
                                               SemanticAction::set_value("hidden"), submitted));
  const auto tree = h.dialog.accessibility();
  // Five children: the two fields, the Remember toggle and the two buttons.
  ASSERT_EQ(tree.children.size(), 5u);
  EXPECT_EQ(tree.description, kUrl);
  EXPECT_EQ(tree.children[0].value, "bob");
  // The password node reports an empty value even though the field holds "hidden".
  EXPECT_EQ(tree.children[1].value, "");
  EXPECT_EQ(tree.children[2].value, "off");
  // Sign in is enabled because both fields were filled through semantic actions.
  EXPECT_FALSE(tree.children[3].disabled);
  ASSERT_TRUE(h.dialog.perform_semantic_action("git.credentials.sign-in",
                                               SemanticAction::activate(), submitted));
  ASSERT_TRUE(submitted);
  EXPECT_EQ(submitted->credentials.password, "hidden");
  EXPECT_FALSE(submitted->remember);
}

}  // namespace
}  // namespace git_client
