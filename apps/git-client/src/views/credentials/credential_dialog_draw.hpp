#pragma once

#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"
#include "views/credentials/credential_dialog.hpp"

namespace git_client {

// Draws an open credentials dialog over `window` as the other overlays are drawn, and records its
// clickable places in the dialog's hits. Draws nothing when the dialog is closed.
void draw_credential_dialog(CredentialDialog& dialog, varo_ui::Scene& scene,
                            varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                            const varo_ui::Rect& window);

}  // namespace git_client
