#pragma once

#include <cstddef>
#include <vector>

#include "repository/graph_layout.hpp"
#include "repository/snapshot.hpp"
#include "varo_ui/geometry.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

namespace git_client {

inline constexpr double HISTORY_ROW_HEIGHT = 68;

// The colour of graph lane `lane`: a fixed cycle of six.
varo_ui::Color lane_colour(const varo_ui::Theme& theme, std::size_t lane);
// Where the texts of the commit list start for a graph `graph_width` lanes wide.
double history_text_column(double x0, std::size_t graph_width);

struct CommitListInput {
  const std::vector<CommitInfo>& commits;
  const GraphLayout& graph;
  std::size_t selected = 0;
  double scroll = 0;
};

// Draws the commit list with its lane graph; returns every row's rectangle in row order, also
// for rows scrolled out of view, so a row index is always a commit index.
std::vector<varo_ui::Rect> draw_commit_list(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                            const varo_ui::Theme& theme, const varo_ui::Rect& area,
                                            const CommitListInput& input);

// Draws the selected commit's details.
void draw_commit_detail(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                        const varo_ui::Theme& theme, const varo_ui::Rect& area,
                        const CommitInfo& commit, double scroll);

// The highest scroll offset of the commit list; never negative.
double history_scroll_limit(std::size_t commits, double visible_height);

}  // namespace git_client
