#pragma once

#include "varo_ui/access.hpp"
#include "varo_ui/event.hpp"
#include "varo_ui/root.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

// The command palette inside the application window: opening it on the current resource tree,
// routing input to it before the window sees any, and dispatching what it asks for.
namespace git_client {

class GitClientApp;

namespace palette_host {

// Ctrl+Shift+P and Ctrl+K.
bool is_palette_shortcut(const varo_ui::Event& event);

// Returns whether the palette used the event; the window must not see it then.
bool handle_event(GitClientApp& app, const varo_ui::Event& event, varo_ui::EventContext& context);

// The window's accessibility tree with the open palette's nodes added last, and performing
// one of them (returns false for any other identifier).
void add_accessibility(const GitClientApp& app, varo_ui::AccessNode& window);
bool perform_semantic_action(GitClientApp& app, std::string_view id,
                             const varo_ui::SemanticAction& action, varo_ui::EventContext& context);

// Draws the open palette over the whole window; call after the window has drawn.
void draw(GitClientApp& app, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
          const varo_ui::Theme& theme);

}  // namespace palette_host
}  // namespace git_client
