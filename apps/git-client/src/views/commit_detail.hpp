#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "common/error.hpp"
#include "repository/commit_changes.hpp"
#include "repository/snapshot.hpp"
#include "varo_ui/geometry.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

namespace git_client {

inline constexpr double CHANGED_FILE_ROW_HEIGHT = 24;

struct CommitDetailInput {
  const CommitInfo& commit;
  // What the commit changed; null while it is read.
  const Result<CommitChanges>* changes = nullptr;
  std::optional<std::size_t> selected_file;
  double scroll = 0;
  // The whole message, line by line, instead of the start of it as wrapped prose.
  bool message_in_full = false;
};

struct CommitDetailHits {
  // One rectangle per changed file in list order, also for rows scrolled out of view.
  std::vector<varo_ui::Rect> file_rows;
  // The height of everything drawn, from the top of the area at scroll 0.
  double content_height = 0;
  // "Tag…", which opens the form that tags the commit.
  std::optional<varo_ui::Rect> tag_button;
  std::optional<varo_ui::Rect> rebase_button;
  // "Show the whole message", under a message too long to be shown at once.
  std::optional<varo_ui::Rect> show_message_button;
};

// Draws the commit's details and its "Changed files" with their badges and counts.
CommitDetailHits draw_commit_detail(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                    const varo_ui::Theme& theme, const varo_ui::Rect& area,
                                    const CommitDetailInput& input);

// The header of the shown file's diff under the details: its name, what it is compared with and
// its counts. Returns the rectangle left below it for the diff.
varo_ui::Rect draw_commit_file_header(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                      const varo_ui::Theme& theme, const varo_ui::Rect& area,
                                      const ChangedFile& file, const CommitChanges& changes);

// What the changed files are compared with, said above them: a merge's first parent, a root
// commit's empty tree; nothing for a commit with one parent.
std::optional<std::string> comparison_note(const CommitChanges& changes);

}  // namespace git_client
