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

namespace git_client {

inline constexpr double CHANGES_ROW_HEIGHT = 30;
inline constexpr double COMMIT_AREA_HEIGHT = 150;

enum class ChangesControlKind { Open, Toggle, StageAll, UnstageAll, Commit, Message };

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
  std::string_view message;  // the commit-message field's text
};

struct ChangesPanelResult {
  std::vector<ChangesControl> controls;
  varo_ui::Rect message_field;
};

// The file list of `area` in the snapshot.
const std::vector<ChangedFile>& change_list(const RepoSnapshot& snapshot, ChangeArea area);
// "Staged", "Unstaged", "Untracked".
const char* change_area_title(ChangeArea area);
// "old → new" for a rename, else the path: how a row and the diff header name a change.
std::string rename_label(const ChangedFile& file);
// "Commit {n} file{s}", or "Commit" with nothing staged.
std::string commit_button_label(std::size_t staged);

// Draws the three sections and the commit area. Rows scrolled out of the list area still yield
// their controls (so indices stay aligned), with rectangles cut to the list area: a hidden row
// never takes a click meant for the commit area.
ChangesPanelResult draw_changes_panel(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                      const varo_ui::Theme& theme, const varo_ui::Rect& panel,
                                      const ChangesPanelInput& input);

}  // namespace git_client
