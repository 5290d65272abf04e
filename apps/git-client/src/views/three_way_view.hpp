#pragma once

#include <cstddef>
#include <vector>

#include "diff/diff_model.hpp"
#include "varo_ui/geometry.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"
#include "views/diff_view.hpp"

namespace git_client {

// A side taken for one conflict (TakeOurs, TakeTheirs or TakeBoth), or its result written by hand
// (WriteResult), drawn in this frame.
struct ConflictControl {
  std::size_t conflict = 0;
  HunkControlKind kind = HunkControlKind::TakeOurs;
  varo_ui::Rect rect;
  bool operator==(const ConflictControl&) const = default;
};

// The height the three-way view of `conflicts` takes when nothing is cut.
double three_way_height(const std::vector<ConflictSides>& conflicts);

// Draws each conflict of a conflicted file as three columns, ours, the base and theirs, above the
// file's result; returns the buttons that take a side for one conflict. Long sides show their
// first lines and how many more there are; conflicts past `view` are counted at its foot.
std::vector<ConflictControl> draw_three_way_view(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                                 const varo_ui::Theme& theme,
                                                 const varo_ui::Rect& view,
                                                 const std::vector<ConflictSides>& conflicts,
                                                 const std::string& language);

}  // namespace git_client
