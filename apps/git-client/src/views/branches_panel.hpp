#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "repository/snapshot.hpp"
#include "varo_ui/geometry.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"
#include "views/scroll_area.hpp"
#include "views/window_state_types.hpp"

namespace git_client {

enum class BranchesAction { Remote, Checkout, Delete, Apply, Pop, Drop, DeleteTag, Merge };

// A clickable region of the Branches panel, in the order produced.
struct BranchesControl {
  BranchesAction action = BranchesAction::Remote;
  RemoteButton operation = RemoteButton::Fetch;  // Remote: 0 Fetch, 1 Pull, 2 Push
  std::string branch;                            // Checkout, Delete, Merge
  std::size_t stash = 0;                         // Apply, Pop, Drop
  varo_ui::Rect rect;
  std::string tag = {};  // DeleteTag
  bool operator==(const BranchesControl&) const = default;
};

struct BranchesPanelInput {
  const RepoSnapshot& snapshot;
  std::optional<RemoteButton> hovered;  // header button under the pointer
  // The branch whose ✕ is armed, and whether it is the second confirmation for a branch that
  // is not fully merged.
  std::optional<std::string> armed_delete = std::nullopt;
  bool armed_unmerged = false;
  // The four cards' scroll offsets: Branches, Tags, Stashes, Remotes.
  std::array<double, 4> card_scroll{};
  // Where the current branch's label must end (the branch field beside it); 0: at the buttons.
  double label_end = 0;
  // A band under the header kept free (for the branch field on a narrow window).
  double band = 0;
  // When given, receives the four cards' scroll areas as drawn.
  std::array<ScrollArea, 4>* cards = nullptr;
  // The stash whose Drop, and the tag whose ✕, is armed.
  std::optional<std::size_t> armed_drop = std::nullopt;
  std::optional<std::string> armed_tag_delete = std::nullopt;
};

// The armed ✕'s label: "Delete?" or "Delete unmerged branch?".
const char* armed_delete_label(bool unmerged);

// "no commits yet" on a branch without commits, "detached", or "{upstream}  ↑{ahead} ↓{behind}" of
// the HEAD branch.
std::string upstream_line(const RepoSnapshot& snapshot);

std::vector<BranchesControl> draw_branches_panel(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                                 const varo_ui::Theme& theme,
                                                 const varo_ui::Rect& area,
                                                 const BranchesPanelInput& input);

}  // namespace git_client
