#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diff/diff_model.hpp"
#include "varo_ui/geometry.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"
#include "views/diff_line_picker.hpp"
#include "views/diff_wrap.hpp"
#include "views/split_layout.hpp"

namespace git_client {

inline constexpr double DIFF_ROW_HEIGHT = 18;
inline constexpr double DIFF_TEXT_SIZE = 12.5;
// The height a hunk button takes presses over, whatever the row height.
inline constexpr double HUNK_TOUCH_HEIGHT = 24;

// A conflicted file's hunks take a side instead: ours, theirs, or ours then theirs; a conflict of
// the three-way view may also take theirs then ours, or have its result written by hand.
enum class HunkControlKind : int {
  StageToggle = 0,
  Discard = 1,
  TakeOurs,
  TakeTheirs,
  TakeBoth,
  TakeBothTheirsFirst,
  WriteResult
};

// A hunk button drawn in this frame.
struct HunkControl {
  std::size_t hunk = 0;
  varo_ui::Rect rect;
  HunkControlKind kind = HunkControlKind::StageToggle;
  bool operator==(const HunkControl&) const = default;
};

struct DiffViewInput {
  const DiffModel& model;
  bool staged = false;
  std::optional<std::size_t> armed_hunk;
  std::optional<std::size_t> hovered_hunk;
  bool split = false;
  bool syntax = true;
  double scroll = 0;
  // An untracked file's lines are all new: its hunks are staged whole and not discarded apart.
  bool untracked = false;
  // Set in the unified layout: code lines wrap as this layout, made for `model`, breaks them.
  const DiffWrapLayout* wrap = nullptr;
  // Set in the split layout: code lines wrap as this layout, made for `model`, breaks them.
  const SplitWrapLayout* split_wrap = nullptr;
  // Tabs and trailing spaces get faint marks.
  bool show_whitespace = false;
  // The hunk the keyboard acts on, marked by a bar at the left edge.
  std::optional<std::size_t> current_hunk = std::nullopt;
  // The picked lines, shown marked; a hunk with picked lines offers to move those alone.
  const DiffLinePicker* picker = nullptr;
  // A recorded diff (a commit's): no hunk buttons and no line picking.
  bool read_only = false;
  // A conflicted file's diff against HEAD: each hunk holding conflict markers offers to take
  // ours, theirs or both; nothing is staged or picked apart.
  bool conflict = false;
};

// The conflicts hunk `hunk` of a conflicted file's diff holds: the index of its first among the
// file's conflicts, and how many it holds (0 for none).
struct HunkConflicts {
  std::size_t first = 0;
  std::size_t count = 0;
};
HunkConflicts hunk_conflicts(const DiffModel& model, std::size_t hunk);

// Whether a line of this diff may be picked: hunks that move apart from the file (no rename)
// and lines that can be staged apart (not an untracked file's).
bool diff_lines_pickable(const DiffViewInput& input);

// How many columns of code a wrapped row of the unified layout holds in a view `view_width` wide.
std::size_t diff_wrap_columns(varo_ui::TextRenderer& text, double view_width);
// How many columns of code a wrapped row of one side of the split layout holds.
std::size_t diff_split_wrap_columns(varo_ui::TextRenderer& text, double view_width);

// How many rows the diff takes as drawn: its lines, the split layout's pairs, or wrapped rows.
std::size_t diff_row_count(const DiffViewInput& input);

// Draws the visible rows of the diff into `view`; returns the hunk buttons drawn.
std::vector<HunkControl> draw_diff_view(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                        const varo_ui::Theme& theme, const varo_ui::Rect& view,
                                        const DiffViewInput& input);

// The line of the model drawn under `p` in `view` (either side of the split layout), if any;
// `wrap`, `split_wrap`: the wrapped rows of the layout shown, when lines wrap.
std::optional<std::size_t> diff_line_at(const DiffModel& model, bool split, double scroll,
                                        const varo_ui::Rect& view, varo_ui::Point p,
                                        const DiffWrapLayout* wrap = nullptr,
                                        const SplitWrapLayout* split_wrap = nullptr);

// "file too large to display (N MB)", N the size in MiB rounded up.
std::string too_large_notice(std::uint64_t bytes);

// The highest scroll offset of a diff of `lines` lines in a view `visible_height` high
// (including the 36-pixel diff header above it); never negative.
double diff_scroll_limit(std::size_t lines, double visible_height);

}  // namespace git_client
