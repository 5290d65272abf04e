#include "app/git_client_app.hpp"
#include "app/window/overlay_host.hpp"
#include "varo_ui/app.hpp"
#include "views/credentials/credential_dialog_draw.hpp"

// The credentials dialog inside the application window: it opens when a remote job ends wanting
// credentials, takes input before every other overlay, and runs the job once more with the
// answer.
namespace git_client {
namespace credential_host {
namespace {

// After the dialog handled something: a submitted answer runs the job again; a dialog closed
// without one leaves the remote operation undone, and says so.
void follow_up(GitClientApp& app, const std::optional<CredentialsRequest>& request,
               std::optional<http::EnteredCredentials>& submitted) {
  if (!request || app.credential_dialog().is_open()) return;
  if (!submitted) {
    app.set_status_message("Sign-in cancelled");
    return;
  }
  auto started = RemoteWorker::retry_with_credentials(app, *request, std::move(*submitted));
  if (!started) app.set_status_message(started.error().sentence());
}

bool handle_event(GitClientApp& app, const varo_ui::Event& event, varo_ui::EventContext& context) {
  CredentialDialog& dialog = app.credential_dialog();
  const auto request = dialog.request();
  std::optional<http::EnteredCredentials> submitted;
  if (!dialog.handle_event(event, context, submitted)) return false;
  follow_up(app, request, submitted);
  context.app.request_redraw();
  return true;
}

void add_accessibility(const GitClientApp& app, varo_ui::AccessNode& window) {
  if (app.credential_dialog().is_open()) {
    window.children.push_back(app.credential_dialog().accessibility());
  }
}

bool perform_semantic_action(GitClientApp& app, std::string_view id,
                             const varo_ui::SemanticAction& action,
                             varo_ui::EventContext& context) {
  CredentialDialog& dialog = app.credential_dialog();
  const auto request = dialog.request();
  std::optional<http::EnteredCredentials> submitted;
  if (!dialog.perform_semantic_action(id, action, submitted)) return false;
  follow_up(app, request, submitted);
  context.app.request_redraw();
  return true;
}

void draw(GitClientApp& app, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
          const varo_ui::Theme& theme) {
  draw_credential_dialog(app.credential_dialog(), scene, text, theme, app.window());
}

}  // namespace
}  // namespace credential_host

const OverlayHost CREDENTIAL_HOST = {
    credential_host::handle_event, credential_host::add_accessibility,
    credential_host::perform_semantic_action, credential_host::draw};

}  // namespace git_client
