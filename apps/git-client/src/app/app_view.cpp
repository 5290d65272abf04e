// The window itself lives in app/window/: the application forwards its framework callbacks.
#include "app/git_client_app.hpp"

#include <ranges>

#include "app/window/main_window.hpp"
#include "app/window/overlay_host.hpp"
#include "varo_ui/app.hpp"

namespace git_client {

void GitClientApp::draw(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                        const varo_ui::Theme& theme) {
  main_window::draw(*this, scene, text, theme);
  for (const OverlayHost* overlay : OVERLAY_HOSTS) overlay->draw(*this, scene, text, theme);
}

std::string GitClientApp::window_title() const {
  if (no_repository_ || snapshot().name.empty()) return std::string(APP_TITLE);
  return snapshot().name + " \u2014 " + std::string(APP_TITLE);
}

varo_ui::AccessNode GitClientApp::accessibility() const {
  auto window = main_window::accessibility(*this);
  for (const OverlayHost* overlay : OVERLAY_HOSTS) overlay->add_accessibility(*this, window);
  return window;
}

bool GitClientApp::perform_semantic_action(std::string_view id,
                                           const varo_ui::SemanticAction& action,
                                           varo_ui::EventContext& context) {
  action_host_.registry = &context.app.action_registry();
  for (const OverlayHost* overlay : OVERLAY_HOSTS | std::views::reverse) {
    if (overlay->perform_semantic_action(*this, id, action, context)) return true;
  }
  return main_window::perform_semantic_action(*this, id, action, context);
}

}  // namespace git_client
