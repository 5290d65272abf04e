/*
 * Opens the interactive-rebase to-do editor for History's selected commit and starts the rebase
 * the user edits there. open_for_selected_commit refuses a root commit. It calls list_from, which
 * checks that the commit is HEAD or an ancestor of HEAD, reads rebase.autoSquash and builds the
 * to-do with rebase_todo. list_from pairs each step with its full message. The editor opens onto
 * the commit's first parent. On submit, Hosted routes to start, which hands the edited list to
 * app.mutate. Hosted adapts the editor to form_host::hosted, which builds REBASE_EDITOR_HOST.
 */
#include "app/window/rebase_editor_host.hpp"

#include "app/git_client_app.hpp"
#include "app/window/form_host.hpp"
#include "common/repository_open.hpp"
#include "operations/config_values.hpp"
#include "operations/rebase.hpp"
#include "views/rebase/rebase_editor_draw.hpp"

namespace git_client {
namespace rebase_editor_host {
namespace {

// A refusal from mutate keeps the editor open with the reason shown, so the list can be changed
// and submitted again; only an accepted change closes it.
void start(GitClientApp& app, const RebaseRequest& request) {
  if (auto refused = app.mutate(change::Rebase{request.onto, request.todo, false})) {
    app.rebase_editor().show_error(*refused);
    return;
  }
  app.rebase_editor().close();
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
  // HEAD itself qualifies; otherwise HEAD must descend from the chosen commit, and both "not a
  // descendant" (0) and a libgit2 error (negative) count as off the branch.
  if (!git_oid_equal(&head, &chosen) && git_graph_descendant_of(repo->get(), &head, &chosen) != 1) {
    git_error_clear();
    return fail_told(Error("not on the branch"),
                     "Choose a commit of the checked-out branch to rebase from");
  }
  auto autosquash = operations_detail::config_text(repo->get(), "rebase.autoSquash");
  int on = 0;
  // The outer check is the config read succeeding, the inner the key being set; an unset key, or a
  // value that is not a boolean, leaves autosquash off.
  if (autosquash && *autosquash && git_config_parse_bool(&on, (*autosquash)->c_str()) < 0) {
    git_error_clear();
    on = 0;
  }
  auto steps = rebase_todo(path, onto, on != 0);
  if (!steps) return fail(steps.error());
  std::vector<std::string> messages;
  // messages stays index-aligned with steps: a step whose id does not parse or whose commit is not
  // found gets an empty message instead of being skipped.
  for (const auto& step : *steps) {
    git_oid id;
    git_commit* raw = nullptr;
    std::string message;
    if (git_oid_fromstr(&id, step.commit.c_str()) == 0 &&
        git_commit_lookup(&raw, repo->get(), &id) == 0) {
      CommitPtr found(raw);
      message = git_commit_message(found.get());
    }
    // Runs after every step, so an error from a failed lookup is not left behind for later libgit2
    // calls.
    git_error_clear();
    messages.push_back(std::move(message));
  }
  return std::pair{std::move(*steps), std::move(messages)};
}

// The form as the shared hosting sees it.
struct Hosted {
  using Request = RebaseRequest;
  static RebaseEditor& form(GitClientApp& app) { return app.rebase_editor(); }
  static const RebaseEditor& form(const GitClientApp& app) { return app.rebase_editor(); }
  static void submit(GitClientApp& app, const RebaseRequest& request) { start(app, request); }
  static constexpr auto* draw = &draw_rebase_editor;
};

}  // namespace

void open_for_selected_commit(GitClientApp& app) {
  const auto& commits = app.history().commits();
  const auto path = app.repository_path();
  // Returns silently when no commit in range is selected or no repository is open.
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
  // For 3 steps, onto "abcdef1…" and chosen commit "1234567…", the heading reads "Rebase 3 commits
  // onto abcdef1, from 1234567 on".
  const std::size_t count = list->first.size();
  app.rebase_editor().open(onto,
                           "Rebase " + std::to_string(count) +
                               (count == 1 ? " commit" : " commits") + " onto " +
                               onto.substr(0, 7) + ", from " + commit.id.substr(0, 7) + " on",
                           std::move(list->first), std::move(list->second));
}

}  // namespace rebase_editor_host

const OverlayHost REBASE_EDITOR_HOST = form_host::hosted<rebase_editor_host::Hosted>();

}  // namespace git_client
