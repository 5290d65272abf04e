#pragma once

#include <string_view>

#include "varo_ui/access.hpp"
#include "varo_ui/event.hpp"
#include "varo_ui/root.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

// The tag form inside the application window: "Tag…" on History's selected commit opens it; it
// takes input before the window and creates the tag the user asked for, or says in the form why
// not.
namespace git_client {

class GitClientApp;

namespace tag_form_host {

// Opens the form for the commit selected in History; nothing when none is.
void open_for_selected_commit(GitClientApp& app);

// Returns whether the form used the event; nothing else may see it then.
bool handle_event(GitClientApp& app, const varo_ui::Event& event, varo_ui::EventContext& context);

void add_accessibility(const GitClientApp& app, varo_ui::AccessNode& window);
bool perform_semantic_action(GitClientApp& app, std::string_view id,
                             const varo_ui::SemanticAction& action, varo_ui::EventContext& context);

// Draws the open form over the whole window; call after the window has drawn.
void draw(GitClientApp& app, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
          const varo_ui::Theme& theme);

}  // namespace tag_form_host
}  // namespace git_client
