#pragma once

#include <string_view>

#include "varo_ui/access.hpp"
#include "varo_ui/event.hpp"
#include "varo_ui/root.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

// The main window of the application: header, navigation pane, the current screen's panels, the
// empty state, input routing and the accessibility tree. GitClientApp's framework callbacks
// forward here; every effect goes through the application's own state operations.
namespace git_client {

class GitClientApp;

namespace main_window {

void draw(GitClientApp& app, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
          const varo_ui::Theme& theme);
void handle_event(GitClientApp& app, const varo_ui::Event& event, varo_ui::EventContext& context);
varo_ui::AccessNode accessibility(const GitClientApp& app);
bool perform_semantic_action(GitClientApp& app, std::string_view id,
                             const varo_ui::SemanticAction& action, varo_ui::EventContext& context);

}  // namespace main_window
}  // namespace git_client
