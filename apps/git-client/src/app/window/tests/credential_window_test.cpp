// The credentials dialog in the laid-out window: a fetch from an HTTPS remote behind Basic auth
// (lighttpd) with an empty credential-store opens it; a wrong password is refused and reported;
// the right one, remembered, fetches and lands in the store. Real worker thread, real peer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/build_application.hpp"
#include "app/window/tests/window_test_support.hpp"
#include "testing/https_peer.hpp"
#include "testing/process.hpp"
#include "testing/temp_repo.hpp"

namespace git_client {
namespace {

using namespace std::chrono_literals;
using testing::WindowDriver;
using varo_ui::Key;

// The fixture's members are built in declaration order, so `scratch_` exists before `store_` takes
// its path from it, and all of them exist before `SetUp` runs its git commands.
class CredentialWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ::testing::Test::SetUp();
    // This is called first in `SetUp`, before any git command below runs.
    testing::isolated_home();
    server_ = peer_.create_bare_repository("shared.git");
    upstream_.commit_file("README", "hello\n", "first");
    // The push goes to the bare repository's filesystem path, not over HTTPS, so the only request
    // that needs Basic auth is the local clone's fetch.
    upstream_.git({"push", "-q", server_.string(), "main"});
    local_.commit_file("local.txt", "mine\n", "local");
    local_.git({"remote", "add", "origin", peer_.https_url("auth/shared.git")});
    local_.git({"config", "http.sslCAInfo", peer_.ca().certificate.string()});
    // The store file does not exist yet, so the first fetch finds no credential and the app has to
    // ask for one.
    local_.git({"config", "credential.helper", "store --file " + store_.string()});
  }

  // Frames until `done`, at most 30 s: the job runs on its own thread.
  static bool frames_until(WindowDriver& window, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    // `done` is checked before each frame, so this returns true at once if the condition already
    // holds. Otherwise it sleeps 20 ms and runs a frame on every pass while the worker thread
    // proceeds.
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(20ms);
      window.frame();
    }
    return true;
  }

  void fetch(WindowDriver& window) {
    // Fetching goes through the same semantic action a menu or shortcut would use, with the
    // window's current event context.
    auto context = window.state().event_context();
    ASSERT_TRUE(window.app().perform_semantic_action("git.remote.fetch",
                                                     varo_ui::SemanticAction::activate(), context));
    // This waits only until no remote job is held, whether the fetch finished or stopped for
    // credentials. Because ASSERT in a helper returns only from the helper, each caller checks the
    // dialog itself.
    ASSERT_TRUE(frames_until(window, [&] { return !window.app().remote_job(); }));
  }

  std::string stored() const {
    testing::ProcessOptions options;
    // This is a git credential-protocol query: protocol and host with the peer's port, ended by a
    // blank line.
    options.stdin_text =
        "protocol=https\nhost=127.0.0.1:" + std::to_string(peer_.https_port()) + "\n\n";
    // With terminal prompts off, `credential fill` fails instead of asking when the store has no
    // match. A failure becomes "", which the test reads as "nothing stored".
    options.env["GIT_TERMINAL_PROMPT"] = "0";
    auto run = testing::run_process(
        {"git", "-c", "credential.helper=store --file " + store_.string(), "credential", "fill"},
        options);
    return run.exit_status == 0 ? run.out : "";
  }

  testing::WindowEnvironment environment_;
  testing::HttpsPeer peer_;
  std::filesystem::path server_;
  testing::TempRepo upstream_;
  testing::TempRepo local_;
  testing::TempDir scratch_;
  const std::filesystem::path store_ = scratch_.path() / "git-credentials";
};

TEST_F(CredentialWindow, WrongPasswordIsReportedThenTheRightOneIsRemembered) {
  WindowDriver window(build_application_at(local_.str()));
  window.app().set_screen(Screen::Branches);
  window.frame();
  // The password comes from the peer's own options, so the second attempt types exactly what the
  // server accepts.
  const std::string secret = peer_.options().password;

  fetch(window);
  const CredentialDialog& dialog = window.app().credential_dialog();
  ASSERT_TRUE(dialog.is_open());
  EXPECT_EQ(dialog.request()->needed.url, peer_.https_url("auth/shared.git"));
  EXPECT_FALSE(dialog.hits().panel.empty());
  window.type("pusher");
  // Tab moves from the user-name field to the password field, and Enter submits the dialog.
  window.key(Key::Tab);
  window.type("Typed-Wrong-Secret-2718");
  window.key(Key::Enter);
  EXPECT_FALSE(dialog.is_open());
  // Submitting starts a new remote job, and the test waits for it to end before reading the status
  // line.
  ASSERT_TRUE(frames_until(window, [&] { return !window.app().remote_job(); }));
  EXPECT_EQ(
      window.app().status_line(),
      "git fetch origin: authentication failed: Git server rejected the supplied credentials");
  EXPECT_FALSE(dialog.is_open()) << "asked once per attempt";
  // A refused credential must not reach the store.
  EXPECT_EQ(stored(), "");

  fetch(window);
  ASSERT_TRUE(dialog.is_open());
  // The password is typed into a field that keeps it from assistive technology.
  window.type("pusher");
  window.key(Key::Tab);
  window.type(secret);
  // In the accessibility tree, the dialog is the last top-level child, and its second child is the
  // password field. That field's value stays empty even though the secret was typed.
  const auto tree = window.app().accessibility();
  EXPECT_EQ(tree.children.back().id, "git.credentials");
  EXPECT_EQ(tree.children.back().children[1].value, "");
  window.key(Key::Tab);
  // Tab moves past the password field, and Space toggles the control there. The store check after
  // the fetch shows that the credential was then saved.
  window.key(Key::Character, U' ');
  window.key(Key::Enter);
  ASSERT_TRUE(frames_until(window, [&] { return !window.app().remote_job(); }));
  EXPECT_EQ(window.app().status_line(), "Fetched origin");
  // Both repositories report the same commit, so the fetch really brought upstream's main in.
  EXPECT_EQ(local_.git({"rev-parse", "origin/main"}), upstream_.git({"rev-parse", "main"}));
  EXPECT_NE(stored().find("password=" + secret), std::string::npos);

  // Escape leaves the operation undone and says so.
  local_.git({"config", "--unset", "credential.helper"});
  // With the helper unset, the saved credential is not consulted, so the dialog opens again.
  fetch(window);
  ASSERT_TRUE(dialog.is_open());
  window.key(Key::Escape);
  EXPECT_FALSE(dialog.is_open());
  EXPECT_EQ(window.app().status_line(), "Sign-in cancelled");
}

}  // namespace
}  // namespace git_client
