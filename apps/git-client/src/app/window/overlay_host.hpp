#pragma once

#include <array>
#include <string_view>

#include "varo_ui/access.hpp"
#include "varo_ui/event.hpp"
#include "varo_ui/root.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

// The overlays inside the application window: the command palette, the repository chooser, the
// tag form, the rebase's to-do editor, the conflict's result editor and the credentials dialog.
// Each is hosted alike: while open it takes input before everything under it, and it draws and adds
// its accessibility nodes after the window.
namespace git_client {

class GitClientApp;

struct OverlayHost {
  // Returns whether the overlay used the event; nothing under it may see it then.
  bool (*handle_event)(GitClientApp& app, const varo_ui::Event& event,
                       varo_ui::EventContext& context);
  // Adds the open overlay's nodes last to the window's accessibility tree.
  void (*add_accessibility)(const GitClientApp& app, varo_ui::AccessNode& window);
  // Performs one of the overlay's nodes; returns false for any other identifier.
  bool (*perform_semantic_action)(GitClientApp& app, std::string_view id,
                                  const varo_ui::SemanticAction& action,
                                  varo_ui::EventContext& context);
  // Draws the open overlay over the whole window.
  void (*draw)(GitClientApp& app, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
               const varo_ui::Theme& theme);
};

extern const OverlayHost PALETTE_HOST;
extern const OverlayHost CHOOSER_HOST;
extern const OverlayHost TAG_FORM_HOST;
extern const OverlayHost CREDENTIAL_HOST;
extern const OverlayHost REBASE_EDITOR_HOST;
extern const OverlayHost CONFLICT_EDITOR_HOST;

// Bottom to top: each overlay draws over the ones before it and takes input before them.
inline constexpr std::array<const OverlayHost*, 6> OVERLAY_HOSTS = {
    &PALETTE_HOST,       &CHOOSER_HOST,         &TAG_FORM_HOST,
    &REBASE_EDITOR_HOST, &CONFLICT_EDITOR_HOST, &CREDENTIAL_HOST};

}  // namespace git_client
