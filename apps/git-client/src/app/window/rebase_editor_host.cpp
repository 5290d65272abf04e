#include "app/window/rebase_editor_host.hpp"

#include "app/git_client_app.hpp"
#include "app/window/overlay_host.hpp"
#include "common/repository_open.hpp"
#include "operations/config_values.hpp"
#include "operations/rebase.hpp"
#include "varo_ui/app.hpp"
#include "views/rebase/rebase_editor_draw.hpp"

namespace git_client {
namespace rebase_editor_host {
namespace {

void start(GitClientApp& app, const RebaseRequest& request) {
  if (auto refused = app.mutate(change::Rebase{request.onto, request.todo, false})) {
    app.rebase_editor().show_error(*refused);
    return;
  }
  app.rebase_editor().close();
}

bool handle_event(GitClientApp& app, const varo_ui::Event& event, varo_ui::EventContext& context) {
  std::optional<RebaseRequest> submitted;
  if (!app.rebase_editor().handle_event(event, context, submitted)) return false;
  if (submitted) start(app, *submitted);
  context.app.request_redraw();
  return true;
}

void add_accessibility(const GitClientApp& app, varo_ui::AccessNode& window) {
  if (app.rebase_editor().is_open()) window.children.push_back(app.rebase_editor().accessibility());
}

bool perform_semantic_action(GitClientApp& app, std::string_view id,
                             const varo_ui::SemanticAction& action,
                             varo_ui::EventContext& context) {
  std::optional<RebaseRequest> submitted;
  if (!app.rebase_editor().perform_semantic_action(id, action, submitted)) return false;
  if (submitted) start(app, *submitted);
  context.app.request_redraw();
  return true;
}

void draw(GitClientApp& app, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
          const varo_ui::Theme& theme) {
  draw_rebase_editor(app.rebase_editor(), scene, text, theme, app.window());
}

// The list git's `rebase -i` would start from, with each commit's whole message; the sentence
// of why not otherwise.
Result<std::pair<std::vector<RebaseStep>, std::vector<std::string>>> list_from(
    const std::string& path, const std::string& commit, const std::string& onto) {
  auto repo = open_repository(path);
  if (!repo) return fail(repo.error());
  git_oid head;
  git_oid chosen;
  if (git_reference_name_to_id(&head, repo->get(), "HEAD") < 0 ||
      git_oid_fromstr(&chosen, commit.c_str()) < 0) {
    git_error_clear();
    return fail_told(Error("no HEAD"), "Nothing is checked out to rebase");
  }
  if (!git_oid_equal(&head, &chosen) && git_graph_descendant_of(repo->get(), &head, &chosen) != 1) {
    git_error_clear();
    return fail_told(Error("not on the branch"),
                     "Choose a commit of the checked-out branch to rebase from");
  }
  auto autosquash = operations_detail::config_text(repo->get(), "rebase.autoSquash");
  int on = 0;
  if (autosquash && *autosquash && git_config_parse_bool(&on, (*autosquash)->c_str()) < 0) {
    git_error_clear();
    on = 0;
  }
  auto steps = rebase_todo(path, onto, on != 0);
  if (!steps) return fail(steps.error());
  std::vector<std::string> messages;
  for (const auto& step : *steps) {
    git_oid id;
    git_commit* raw = nullptr;
    std::string message;
    if (git_oid_fromstr(&id, step.commit.c_str()) == 0 &&
        git_commit_lookup(&raw, repo->get(), &id) == 0) {
      CommitPtr found(raw);
      message = git_commit_message(found.get());
    }
    git_error_clear();
    messages.push_back(std::move(message));
  }
  return std::pair{std::move(*steps), std::move(messages)};
}

}  // namespace

void open_for_selected_commit(GitClientApp& app) {
  const auto& commits = app.history().commits();
  const auto path = app.repository_path();
  if (app.selected_commit() >= commits.size() || !path) return;
  const CommitInfo& commit = commits[app.selected_commit()];
  if (commit.parents.empty()) {
    app.set_status_message("The first commit has nothing to rebase onto");
    return;
  }
  // The chosen commit is the list's first: the rebase goes onto its parent.
  const std::string onto = commit.parents.front();
  auto list = list_from(*path, commit.id, onto);
  if (!list) {
    app.set_status_message(list.error().sentence());
    return;
  }
  const std::size_t count = list->first.size();
  app.rebase_editor().open(onto,
                           "Rebase " + std::to_string(count) +
                               (count == 1 ? " commit" : " commits") + " onto " +
                               onto.substr(0, 7) + ", from " + commit.id.substr(0, 7) + " on",
                           std::move(list->first), std::move(list->second));
}

}  // namespace rebase_editor_host

const OverlayHost REBASE_EDITOR_HOST = {
    rebase_editor_host::handle_event, rebase_editor_host::add_accessibility,
    rebase_editor_host::perform_semantic_action, rebase_editor_host::draw};

}  // namespace git_client
