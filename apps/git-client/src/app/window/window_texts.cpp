/*
 * Turns the app's state into the short texts the main window shows: tab titles, the status line,
 * the pending-change count and the discard button label. It also resolves the current selection
 * into a file and its diff. status_line picks one source by a fixed priority, and
 * discard_file_offered builds on selected_file, so a stale selection makes both come back empty or
 * false.
 */
#include "app/window/window_texts.hpp"
#include "transport/progress_text.hpp"

#include <fmt/core.h>

#include "app/git_client_app.hpp"
#include "views/changes_panel.hpp"

namespace git_client::main_window {

// Screen::Branches, and any value outside the three cases, falls through to the last return.
const char* screen_tab_title(Screen screen) {
  switch (screen) {
    case Screen::Changes:
      return "Changes";
    case Screen::History:
      return "History";
    case Screen::Branches:
      break;
  }
  return "Branches & Remotes";
}

// Plural by exact count: 1 gives "1 pending change", while 0 and 2 give "0 pending changes" and "2
// pending changes".
std::string pending_changes_text(std::size_t count) {
  return fmt::format("{} pending change{}", count, count == 1 ? "" : "s");
}

// The first match wins: remote progress, then busy, then the status message, then the problem,
// then loading, else the count. A status message that is news is drawn as news and never as an
// error; any other status message is an error.
StatusLine status_line(const GitClientApp& app) {
  if (auto progress = app.remote_progress()) return {progress_text(*progress), false};
  if (app.busy()) return {app.localized(RemoteText::Running), false};
  if (const auto& message = app.status_message()) {
    return {*message, !app.status_is_news(), app.status_is_news()};
  }
  if (const auto& problem = app.problem_message()) return {*problem, true};
  if (app.loading()) return {"Loading\u2026", false};
  const auto& s = app.snapshot();
  return {pending_changes_text(s.staged.size() + s.unstaged.size() + s.untracked.size()), false};
}

SelectedFile selected_file(const GitClientApp& app) {
  SelectedFile out;
  const auto& selection = app.selected_change();
  if (!selection) return out;
  const auto& list = change_list(app.snapshot(), selection->area);
  // The selection may point past a list that shrank on reload; such a selection yields the default
  // SelectedFile with a null file.
  if (selection->index >= list.size()) return out;
  out.area = selection->area;
  out.index = selection->index;
  out.file = &list[selection->index];
  // Diffs are looked up by path and by whether the staged side is wanted, so an unstaged or
  // untracked file gets its working-tree diff.
  out.diff = app.snapshot().find_diff({out.file->path, out.area == ChangeArea::Staged});
  return out;
}

bool discard_file_offered(const GitClientApp& app) {
  const SelectedFile selected = selected_file(app);
  return selected.file && selected.diff && selected.area != ChangeArea::Staged &&
         app.repository_path().has_value();
}

const char* discard_file_label(ChangeArea area, bool armed) {
  if (area == ChangeArea::Untracked) return armed ? "Delete file?" : "Delete file";
  return armed ? "Discard file?" : "Discard file";
}

}  // namespace git_client::main_window
