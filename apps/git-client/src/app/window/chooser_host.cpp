/*
 * Hosts the repository chooser as one of the window's overlays. The four functions in the unnamed
 * namespace are gathered into CHOOSER_HOST, and the window calls them for events, accessibility,
 * semantic actions and drawing. Every event is first tested against the Ctrl+O shortcut, which
 * toggles the chooser. Any other event goes to the chooser itself. When the chooser hands back a
 * path, open_chosen closes the chooser and then asks the application to open that repository.
 */
#include "app/git_client_app.hpp"
#include "app/window/overlay_host.hpp"
#include "varo_ui/app.hpp"
#include "views/chooser/chooser_draw.hpp"

// The repository chooser inside the application window, hosted as the command palette is:
// Ctrl+O opens it over whatever is shown, it takes input before the palette and the window, and
// what it chooses is opened by the application.
namespace git_client {
namespace chooser_host {
namespace {

// With no chosen path this does nothing, so an event that only moved the chooser's selection
// leaves it open. With a path, the chooser is closed before the repository opens.
void open_chosen(GitClientApp& app, const std::optional<std::string>& chosen) {
  if (!chosen) return;
  app.chooser().close();
  app.open_repository_at(*chosen);
}

// Needs Ctrl with no Shift, Alt or Super held. Either case of the letter counts, so Ctrl+O still
// works with Caps Lock on, while Ctrl+Shift+O is not the shortcut.
bool is_chooser_shortcut(const varo_ui::Event& event) {
  const auto* key = std::get_if<varo_ui::KeyPressed>(&event);
  return key && key->key == varo_ui::Key::Character && key->modifiers.ctrl &&
         !key->modifiers.shift && !key->modifiers.alt && !key->modifiers.super &&
         (key->character == U'o' || key->character == U'O');
}

bool handle_event(GitClientApp& app, const varo_ui::Event& event, varo_ui::EventContext& context) {
  RepositoryChooser& chooser = app.chooser();
  // The shortcut is tested before the chooser sees the event, so Ctrl+O closes an open chooser
  // instead of being typed into its field.
  if (is_chooser_shortcut(event)) {
    if (chooser.is_open()) {
      chooser.close();
    } else {
      // The palette is closed first, so opening the chooser never leaves both overlays open
      // together.
      app.palette().close();
      chooser.open(app.recent_repositories());
    }
    context.app.request_redraw();
    return true;
  }
  std::optional<std::string> chosen;
  // An event the chooser does not take returns false here, so the caller passes it on.
  if (!chooser.handle_event(event, context, chosen)) return false;
  open_chosen(app, chosen);
  context.app.request_redraw();
  return true;
}

// The chooser's nodes are added to the window only while it is open.
void add_accessibility(const GitClientApp& app, varo_ui::AccessNode& window) {
  if (app.chooser().is_open()) window.children.push_back(app.chooser().accessibility());
}

bool perform_semantic_action(GitClientApp& app, std::string_view id,
                             const varo_ui::SemanticAction& action,
                             varo_ui::EventContext& context) {
  std::optional<std::string> chosen;
  // When the chooser does not recognise the identifier, false is returned and the caller may try
  // the other hosts.
  if (!app.chooser().perform_semantic_action(id, action, chosen)) return false;
  open_chosen(app, chosen);
  context.app.request_redraw();
  return true;
}

void draw(GitClientApp& app, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
          const varo_ui::Theme& theme) {
  draw_chooser(app.chooser(), scene, text, theme, app.window());
}

}  // namespace
}  // namespace chooser_host

const OverlayHost CHOOSER_HOST = {chooser_host::handle_event, chooser_host::add_accessibility,
                                  chooser_host::perform_semantic_action, chooser_host::draw};

}  // namespace git_client
