// The window itself lives in app/window/: the application forwards its framework callbacks.
#include "app/git_client_app.hpp"
#include "app/window/chooser_host.hpp"
#include "app/window/credential_host.hpp"
#include "app/window/main_window.hpp"
#include "app/window/palette_host.hpp"
#include "app/window/tag_form_host.hpp"
#include "varo_ui/app.hpp"

namespace git_client {

void GitClientApp::draw(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                        const varo_ui::Theme& theme) {
  main_window::draw(*this, scene, text, theme);
  palette_host::draw(*this, scene, text, theme);
  chooser_host::draw(*this, scene, text, theme);
  tag_form_host::draw(*this, scene, text, theme);
  credential_host::draw(*this, scene, text, theme);
}

std::string GitClientApp::window_title() const {
  if (no_repository_ || snapshot().name.empty()) return std::string(APP_TITLE);
  return snapshot().name + " \u2014 " + std::string(APP_TITLE);
}

varo_ui::AccessNode GitClientApp::accessibility() const {
  auto window = main_window::accessibility(*this);
  palette_host::add_accessibility(*this, window);
  chooser_host::add_accessibility(*this, window);
  tag_form_host::add_accessibility(*this, window);
  credential_host::add_accessibility(*this, window);
  return window;
}

bool GitClientApp::perform_semantic_action(std::string_view id,
                                           const varo_ui::SemanticAction& action,
                                           varo_ui::EventContext& context) {
  action_host_.registry = &context.app.action_registry();
  if (credential_host::perform_semantic_action(*this, id, action, context)) return true;
  if (tag_form_host::perform_semantic_action(*this, id, action, context)) return true;
  if (chooser_host::perform_semantic_action(*this, id, action, context)) return true;
  if (palette_host::perform_semantic_action(*this, id, action, context)) return true;
  return main_window::perform_semantic_action(*this, id, action, context);
}

}  // namespace git_client
