#include "app/window/tag_form_host.hpp"

#include "app/git_client_app.hpp"
#include "app/window/overlay_host.hpp"
#include "operations/tags.hpp"
#include "varo_ui/app.hpp"
#include "views/tags/tag_form_draw.hpp"

namespace git_client {
namespace tag_form_host {
namespace {

// The form's request: checked against what the window shows first, so that an invalid or taken
// name is said in the form; an existing tag is never moved.
void create(GitClientApp& app, const TagRequest& request) {
  TagForm& form = app.tag_form();
  if (auto valid = check_tag_name(request.name); !valid) {
    form.show_error(valid.error().sentence());
    return;
  }
  for (const TagInfo& tag : app.snapshot().tags) {
    if (tag.name == request.name) {
      form.show_error("Tag " + request.name + " already exists");
      return;
    }
  }
  if (auto refused = app.mutate(change::CreateTag{request.name, request.target, request.message})) {
    form.show_error(*refused);
    return;
  }
  form.close();
}

bool handle_event(GitClientApp& app, const varo_ui::Event& event, varo_ui::EventContext& context) {
  std::optional<TagRequest> submitted;
  if (!app.tag_form().handle_event(event, context, submitted)) return false;
  if (submitted) create(app, *submitted);
  context.app.request_redraw();
  return true;
}

void add_accessibility(const GitClientApp& app, varo_ui::AccessNode& window) {
  if (app.tag_form().is_open()) window.children.push_back(app.tag_form().accessibility());
}

bool perform_semantic_action(GitClientApp& app, std::string_view id,
                             const varo_ui::SemanticAction& action,
                             varo_ui::EventContext& context) {
  std::optional<TagRequest> submitted;
  if (!app.tag_form().perform_semantic_action(id, action, submitted)) return false;
  if (submitted) create(app, *submitted);
  context.app.request_redraw();
  return true;
}

void draw(GitClientApp& app, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
          const varo_ui::Theme& theme) {
  draw_tag_form(app.tag_form(), scene, text, theme, app.window());
}

}  // namespace

void open_for_selected_commit(GitClientApp& app) {
  const auto& commits = app.history().commits();
  if (app.selected_commit() >= commits.size()) return;
  const CommitInfo& commit = commits[app.selected_commit()];
  app.tag_form().open(commit.id,
                      "Tag commit " + commit.id.substr(0, 7) + " \u00b7 " + commit.summary);
}

}  // namespace tag_form_host

const OverlayHost TAG_FORM_HOST = {tag_form_host::handle_event, tag_form_host::add_accessibility,
                                   tag_form_host::perform_semantic_action, tag_form_host::draw};

}  // namespace git_client
