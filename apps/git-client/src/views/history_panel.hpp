#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "repository/graph_layout.hpp"
#include "repository/snapshot.hpp"
#include "varo_ui/geometry.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

namespace git_client {

inline constexpr double HISTORY_ROW_HEIGHT = 68;
// Said where a shallow clone's history ends, on the row and in the commit's details.
inline constexpr const char* SHALLOW_BOUNDARY_NOTE = "earlier history is not in this shallow clone";

// The colour of graph lane `lane`: a fixed cycle of six.
varo_ui::Color lane_colour(const varo_ui::Theme& theme, std::size_t lane);
// How many lane columns the graph may take in a list `list_width` wide: a third of the list, and
// never more than 12, so the commit texts stay readable on the widest histories.
std::size_t drawn_lane_limit(double list_width);
// Where the texts of the commit list start in `list` for a graph `graph_width` lanes wide.
double history_text_column(const varo_ui::Rect& list, std::size_t graph_width);
// How many lanes the rows [first_row, last_row] use: their nodes and the edges crossing them.
// The list's graph takes that width rather than the widest anywhere in the history.
std::size_t lanes_in_rows(const GraphLayout& graph, std::size_t first_row, std::size_t last_row);

// The reference chips of one commit row: those drawn, in order (HEAD, then the checked-out
// branch, then the rest as given), and how many are folded into a closing "+N" chip. HEAD and its
// branch are always drawn.
struct RefChipFit {
  std::vector<const RefLabel*> shown;
  std::size_t folded = 0;
};
RefChipFit fit_ref_chips(const std::vector<RefLabel>& refs, std::string_view head_branch,
                         double available, const std::function<double(std::string_view)>& width);

struct CommitListInput {
  const std::vector<CommitInfo>& commits;
  const GraphLayout& graph;
  std::size_t selected = 0;
  double scroll = 0;
  // The checked-out branch: its chip is drawn first and is never the one folded into "+N".
  std::string_view head_branch = {};
  // A row after the last, while more of the history is on its way ("Loading…").
  std::string_view footer = {};
  // Rows that match the search, in row order: drawn highlighted.
  const std::vector<std::size_t>* matching_rows = nullptr;
};

// Draws the commit list with its lane graph; returns every row's rectangle in row order, also
// for rows scrolled out of view, so a row index is always a commit index.
std::vector<varo_ui::Rect> draw_commit_list(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                            const varo_ui::Theme& theme, const varo_ui::Rect& area,
                                            const CommitListInput& input);

// The highest scroll offset of the commit list; never negative.
double history_scroll_limit(std::size_t commits, double visible_height);

}  // namespace git_client
