#include "app/window/conflict_editor_host.hpp"

#include <fmt/core.h>

#include "app/git_client_app.hpp"
#include "app/window/overlay_host.hpp"
#include "app/window/window_texts.hpp"
#include "operations/conflict_sides.hpp"
#include "varo_ui/app.hpp"
#include "views/conflicts/conflict_editor_draw.hpp"

namespace git_client {
namespace conflict_editor_host {
namespace {

void write(GitClientApp& app, const ConflictResult& result) {
  if (auto refused = app.mutate(change::TakeConflictHunk{result.path, result.conflict,
                                                         ConflictTake::Written, 1, result.text})) {
    app.conflict_editor().show_error(*refused);
    return;
  }
  app.conflict_editor().close();
}

bool handle_event(GitClientApp& app, const varo_ui::Event& event, varo_ui::EventContext& context) {
  std::optional<ConflictResult> submitted;
  if (!app.conflict_editor().handle_event(event, context, submitted)) return false;
  if (submitted) write(app, *submitted);
  context.app.request_redraw();
  return true;
}

void add_accessibility(const GitClientApp& app, varo_ui::AccessNode& window) {
  if (app.conflict_editor().is_open()) {
    window.children.push_back(app.conflict_editor().accessibility());
  }
}

bool perform_semantic_action(GitClientApp& app, std::string_view id,
                             const varo_ui::SemanticAction& action,
                             varo_ui::EventContext& context) {
  std::optional<ConflictResult> submitted;
  if (!app.conflict_editor().perform_semantic_action(id, action, submitted)) return false;
  if (submitted) write(app, *submitted);
  context.app.request_redraw();
  return true;
}

void draw(GitClientApp& app, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
          const varo_ui::Theme& theme) {
  draw_conflict_editor(app.conflict_editor(), scene, text, theme, app.window());
}

}  // namespace

void open_for_conflict(GitClientApp& app, std::size_t conflict) {
  const main_window::SelectedFile selected = main_window::selected_file(app);
  if (!selected.file || !selected.diff || conflict >= selected.diff->conflicts.size()) return;
  const ConflictSides& sides = selected.diff->conflicts[conflict];
  std::string text;
  for (const auto* side : {&sides.ours, &sides.theirs}) {
    for (const std::string& line : *side) text += line + "\n";
  }
  if (!text.empty()) text.pop_back();
  app.conflict_editor().open(
      selected.file->path_bytes(), conflict,
      fmt::format("Write the result of conflict {} of {} in {}", conflict + 1,
                  selected.diff->conflicts.size(), selected.file->path),
      text);
}

}  // namespace conflict_editor_host

const OverlayHost CONFLICT_EDITOR_HOST = {
    conflict_editor_host::handle_event, conflict_editor_host::add_accessibility,
    conflict_editor_host::perform_semantic_action, conflict_editor_host::draw};

}  // namespace git_client
