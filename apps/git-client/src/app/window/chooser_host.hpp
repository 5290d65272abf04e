#pragma once

#include "varo_ui/access.hpp"
#include "varo_ui/event.hpp"
#include "varo_ui/root.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

// The repository chooser inside the application window, hosted as the command palette is:
// Ctrl+O opens it over whatever is shown, it takes input before the palette and the window, and
// what it chooses is opened by the application.
namespace git_client {

class GitClientApp;

namespace chooser_host {

// Ctrl+O.
bool is_chooser_shortcut(const varo_ui::Event& event);

// Returns whether the chooser used the event; nothing else may see it then.
bool handle_event(GitClientApp& app, const varo_ui::Event& event, varo_ui::EventContext& context);

// The window's accessibility tree with the open chooser's nodes added last, and performing one
// of them (returns false for any other identifier).
void add_accessibility(const GitClientApp& app, varo_ui::AccessNode& window);
bool perform_semantic_action(GitClientApp& app, std::string_view id,
                             const varo_ui::SemanticAction& action, varo_ui::EventContext& context);

// Draws the open chooser over the whole window; call after the window has drawn.
void draw(GitClientApp& app, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
          const varo_ui::Theme& theme);

}  // namespace chooser_host
}  // namespace git_client
