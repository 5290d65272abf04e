#pragma once

#include "varo_ui/access.hpp"
#include "varo_ui/event.hpp"
#include "varo_ui/root.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

// The credentials dialog inside the application window: it opens when a remote job ends wanting
// credentials, takes input before every other overlay, and runs the job once more with the
// answer.
namespace git_client {

class GitClientApp;

namespace credential_host {

// Returns whether the dialog used the event; nothing else may see it then.
bool handle_event(GitClientApp& app, const varo_ui::Event& event, varo_ui::EventContext& context);

void add_accessibility(const GitClientApp& app, varo_ui::AccessNode& window);
bool perform_semantic_action(GitClientApp& app, std::string_view id,
                             const varo_ui::SemanticAction& action, varo_ui::EventContext& context);

// Draws the open dialog over the whole window; call after everything else has drawn.
void draw(GitClientApp& app, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
          const varo_ui::Theme& theme);

}  // namespace credential_host
}  // namespace git_client
