#include "app/git_client_app.hpp"
#include "app/window/overlay_host.hpp"
#include "varo_actions/context.hpp"
#include "varo_ui/action_host.hpp"
#include "varo_ui/app.hpp"
#include "views/palette/palette_draw.hpp"

// The command palette inside the application window: opening it on the current resource tree
// (Ctrl+Shift+P and Ctrl+K), routing input to it before the window sees any, and dispatching
// what it asks for.
namespace git_client {
namespace palette_host {
namespace {

constexpr std::string_view PALETTE_ORIGIN = "git.palette";

// Runs the request through the same action host as the window's controls. A refusal goes to
// the status line, where every other failure shows.
void run(GitClientApp& app, const PaletteRequest& request, varo_ui::EventContext& context) {
  auto built = request.spec.build(request.args);
  const std::string kind = built ? built->kind : std::string();
  auto source = varo_actions::context::humanize_identifier(context.app.app_id(), "Git");
  source.origin = std::string(PALETTE_ORIGIN);
  auto result = varo_ui::action_host::ActionHost::dispatch_with_context(kind, std::move(built),
                                                                        app.action_host(), source);
  if (result.kind == varo_actions::DispatchResult::Kind::Failed && result.error) {
    app.set_status_message(result.error->message);
  }
}

bool is_palette_shortcut(const varo_ui::Event& event) {
  const auto* key = std::get_if<varo_ui::KeyPressed>(&event);
  if (!key || key->key != varo_ui::Key::Character || !key->modifiers.ctrl || key->modifiers.alt ||
      key->modifiers.super) {
    return false;
  }
  const char32_t c = key->character;
  if (c == U'p' || c == U'P') return key->modifiers.shift;
  return (c == U'k' || c == U'K') && !key->modifiers.shift;
}

bool handle_event(GitClientApp& app, const varo_ui::Event& event, varo_ui::EventContext& context) {
  CommandPalette& palette = app.palette();
  if (is_palette_shortcut(event)) {
    if (palette.is_open()) {
      palette.close();
    } else if (auto tree = app.resource_tree()) {
      palette.open(*tree);
    } else {
      return false;  // no repository: nothing to offer, the window keeps the key
    }
    context.app.request_redraw();
    return true;
  }
  std::optional<PaletteRequest> request;
  if (!palette.handle_event(event, context, request)) return false;
  if (request) {
    palette.close();
    run(app, *request, context);
  }
  context.app.request_redraw();
  return true;
}

void add_accessibility(const GitClientApp& app, varo_ui::AccessNode& window) {
  if (app.palette().is_open()) window.children.push_back(app.palette().accessibility());
}

bool perform_semantic_action(GitClientApp& app, std::string_view id,
                             const varo_ui::SemanticAction& action,
                             varo_ui::EventContext& context) {
  std::optional<PaletteRequest> request;
  if (!app.palette().perform_semantic_action(id, action, request)) return false;
  if (request) {
    app.palette().close();
    run(app, *request, context);
  }
  context.app.request_redraw();
  return true;
}

void draw(GitClientApp& app, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
          const varo_ui::Theme& theme) {
  draw_palette(app.palette(), scene, text, theme, app.window());
}

}  // namespace
}  // namespace palette_host

const OverlayHost PALETTE_HOST = {palette_host::handle_event, palette_host::add_accessibility,
                                  palette_host::perform_semantic_action, palette_host::draw};

}  // namespace git_client
