#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repository/snapshot.hpp"
#include "varo_ui/geometry.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"
#include "views/commit_box_extras.hpp"

namespace git_client {

inline constexpr double CHANGES_ROW_HEIGHT = 30;
// The commit area's height with a message field of the least height; a taller field (a longer
// message) or a hook's output makes the area grow by as much.
inline constexpr double COMMIT_AREA_HEIGHT = 178;
inline constexpr double MESSAGE_FIELD_MIN_HEIGHT = 54;
// The summary line's length is shown past this many characters, as a warning past the second.
inline constexpr std::size_t SUMMARY_COUNT_FROM = 50;
inline constexpr std::size_t SUMMARY_WARN_FROM = 72;

enum class ChangesControlKind {
  Open,
  Toggle,
  StageAll,
  UnstageAll,
  Commit,
  Message,
  AmendToggle,      // "Amend last commit"
  SkipHooksToggle,  // "Skip hooks"
  HookOutput,       // expands and collapses the last hooks' output
};

// A clickable region of the Changes panel, in the order drawn.
struct ChangesControl {
  ChangesControlKind kind = ChangesControlKind::Open;
  ChangeArea area = ChangeArea::Staged;
  std::size_t index = 0;  // position in the area's list; 0 for section and commit controls
  varo_ui::Rect rect;
  bool operator==(const ChangesControl&) const = default;
};

struct ChangeSelection {
  ChangeArea area = ChangeArea::Staged;
  std::size_t index = 0;
  bool operator==(const ChangeSelection&) const = default;
};

struct ChangesPanelInput {
  const RepoSnapshot& snapshot;
  std::optional<ChangeSelection> selection;
  double scroll = 0;
  std::string_view message;                          // the commit-message field's text
  double message_height = MESSAGE_FIELD_MIN_HEIGHT;  // what the field wants for its text
  // Only files whose path holds this text (ignoring case) are listed; empty: all.
  std::string_view path_filter = {};
  CommitChoices choices = {};
  std::optional<HookOutputView> hook_output = std::nullopt;
  // The Commit button's label while the amend of a pushed commit waits for confirmation.
  std::optional<std::string> commit_label = std::nullopt;
  // The first load has not finished: nothing is known yet, so no list claims to be empty.
  bool loading = false;
  // The conflicted file (its path bytes) whose "Mark resolved" waits for confirmation.
  std::optional<std::string> armed_mark_resolved = std::nullopt;
};

struct ChangesPanelResult {
  std::vector<ChangesControl> controls;
  varo_ui::Rect message_field;
  varo_ui::Rect list_area;                        // the file lists, above the commit area
  double list_height = 0;                         // the lists' full height, for scrolling
  std::optional<varo_ui::Rect> selected_row;      // where the selected file's row was drawn, uncut
  std::optional<varo_ui::Rect> hook_output_text;  // the expanded hook output's field
};

// The commit area's height for a message field that wants `message_height`, with
// `hook_output_height` more for the hooks' output.
double commit_area_height(double message_height, double hook_output_height = 0);
// Characters in the message's first line, the summary.
std::size_t summary_length(std::string_view message);
// The commit message for the box's text: its first line is the summary and the rest the body,
// so a body typed straight under the summary gets the empty line git expects between them.
std::string commit_message_from_box(std::string_view text);

// The file list of `area` in the snapshot.
const std::vector<ChangedFile>& change_list(const RepoSnapshot& snapshot, ChangeArea area);
// "Staged", "Unstaged", "Untracked".
const char* change_area_title(ChangeArea area);
// "old → new" for a rename, else the path: how a row and the diff header name a change.
std::string rename_label(const ChangedFile& file);
// "Commit {n} file{s}", or "Commit" with nothing staged; "Amend last commit" when amending.
std::string commit_button_label(std::size_t staged, bool amend = false);

// Draws the three sections and the commit area. Rows scrolled out of the list area still yield
// their controls (so indices stay aligned), with rectangles cut to the list area: a hidden row
// never takes a click meant for the commit area.
ChangesPanelResult draw_changes_panel(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                      const varo_ui::Theme& theme, const varo_ui::Rect& panel,
                                      const ChangesPanelInput& input);

}  // namespace git_client
