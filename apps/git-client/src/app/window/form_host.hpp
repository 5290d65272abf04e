#pragma once

#include <optional>
#include <string_view>

#include "app/git_client_app.hpp"
#include "app/window/overlay_host.hpp"
#include "varo_ui/app.hpp"

// The hosting the form-like overlays share (the tag form, the rebase's to-do editor, a
// conflict's result editor): while open a form takes the events, what it submits goes to its
// owner, and it adds its nodes and draws over the window. `Form` names the form and its owner:
//   using Request = …;  static F& form(GitClientApp&);  static const F& form(const GitClientApp&);
//   static void submit(GitClientApp&, const Request&);  static void draw(F&, Scene&, …, Rect);
namespace git_client::form_host {

template <class Form>
bool handle_event(GitClientApp& app, const varo_ui::Event& event, varo_ui::EventContext& context) {
  std::optional<typename Form::Request> submitted;
  if (!Form::form(app).handle_event(event, context, submitted)) return false;
  if (submitted) Form::submit(app, *submitted);
  context.app.request_redraw();
  return true;
}

template <class Form>
void add_accessibility(const GitClientApp& app, varo_ui::AccessNode& window) {
  if (Form::form(app).is_open()) window.children.push_back(Form::form(app).accessibility());
}

template <class Form>
bool perform_semantic_action(GitClientApp& app, std::string_view id,
                             const varo_ui::SemanticAction& action,
                             varo_ui::EventContext& context) {
  std::optional<typename Form::Request> submitted;
  if (!Form::form(app).perform_semantic_action(id, action, submitted)) return false;
  if (submitted) Form::submit(app, *submitted);
  context.app.request_redraw();
  return true;
}

template <class Form>
void draw(GitClientApp& app, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
          const varo_ui::Theme& theme) {
  Form::draw(Form::form(app), scene, text, theme, app.window());
}

template <class Form>
constexpr OverlayHost hosted() {
  return {handle_event<Form>, add_accessibility<Form>, perform_semantic_action<Form>, draw<Form>};
}

}  // namespace git_client::form_host
