#include "app/window/tag_form_host.hpp"

#include "app/git_client_app.hpp"
#include "app/window/form_host.hpp"
#include "operations/tags.hpp"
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

// The form as the shared hosting sees it.
struct Hosted {
  using Request = TagRequest;
  static TagForm& form(GitClientApp& app) { return app.tag_form(); }
  static const TagForm& form(const GitClientApp& app) { return app.tag_form(); }
  static void submit(GitClientApp& app, const TagRequest& request) { create(app, request); }
  static constexpr auto* draw = &draw_tag_form;
};

}  // namespace

void open_for_selected_commit(GitClientApp& app) {
  const auto& commits = app.history().commits();
  if (app.selected_commit() >= commits.size()) return;
  const CommitInfo& commit = commits[app.selected_commit()];
  app.tag_form().open(commit.id,
                      "Tag commit " + commit.id.substr(0, 7) + " \u00b7 " + commit.summary);
}

}  // namespace tag_form_host

const OverlayHost TAG_FORM_HOST = form_host::hosted<tag_form_host::Hosted>();

}  // namespace git_client
