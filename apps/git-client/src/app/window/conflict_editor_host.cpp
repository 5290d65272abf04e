/*
 * Hosts the editor for one conflict's result. The Hosted struct adapts ConflictEditor to
 * form_host, which provides the event, accessibility and drawing plumbing. open_for_conflict seeds
 * the editor from the selected diff's conflict sides. A submitted ConflictResult comes back
 * through write, which applies it as a change and closes the editor only when the change is
 * accepted.
 */
#include "app/window/conflict_editor_host.hpp"

#include <fmt/core.h>

#include "app/git_client_app.hpp"
#include "app/window/form_host.hpp"
#include "app/window/window_texts.hpp"
#include "operations/conflict_sides.hpp"
#include "views/conflicts/conflict_editor_draw.hpp"

namespace git_client {
namespace conflict_editor_host {
namespace {

// The text is applied as a TakeConflictHunk change of kind Written. If mutate refuses, the editor
// stays open and shows the reason; on success it closes.
void write(GitClientApp& app, const ConflictResult& result) {
  if (auto refused = app.mutate(change::TakeConflictHunk{result.path, result.conflict,
                                                         ConflictTake::Written, 1, result.text})) {
    app.conflict_editor().show_error(*refused);
    return;
  }
  app.conflict_editor().close();
}

// The form as the shared hosting sees it.
struct Hosted {
  using Request = ConflictResult;
  // These are the members form_host::hosted needs; Request is the ConflictResult the editor
  // submits.
  static ConflictEditor& form(GitClientApp& app) { return app.conflict_editor(); }
  static const ConflictEditor& form(const GitClientApp& app) { return app.conflict_editor(); }
  static void submit(GitClientApp& app, const ConflictResult& request) { write(app, request); }
  static constexpr auto* draw = &draw_conflict_editor;
};

}  // namespace

void open_for_conflict(GitClientApp& app, std::size_t conflict) {
  const main_window::SelectedFile selected = main_window::selected_file(app);
  // Returns without opening when there is no selected file or diff, or when the index is out of
  // range. For example, conflict 3 of a diff with 3 conflicts is past the end.
  if (!selected.file || !selected.diff || conflict >= selected.diff->conflicts.size()) return;
  const ConflictSides& sides = selected.diff->conflicts[conflict];
  std::string text;
  // The starting text is our lines followed by theirs, each ending in a newline. The final newline
  // is then dropped, so sides {"a"} and {"b"} give "a\nb" rather than gaining an empty last line.
  for (const auto* side : {&sides.ours, &sides.theirs}) {
    for (const std::string& line : *side) text += line + "\n";
  }
  if (!text.empty()) text.pop_back();
  // The title counts conflicts from one, so index 0 of 2 conflicts reads "conflict 1 of 2".
  app.conflict_editor().open(
      selected.file->path_bytes(), conflict,
      fmt::format("Write the result of conflict {} of {} in {}", conflict + 1,
                  selected.diff->conflicts.size(), selected.file->path),
      text);
}

}  // namespace conflict_editor_host

// The same form_host wiring is used by the other form-like overlays.
const OverlayHost CONFLICT_EDITOR_HOST = form_host::hosted<conflict_editor_host::Hosted>();

}  // namespace git_client
