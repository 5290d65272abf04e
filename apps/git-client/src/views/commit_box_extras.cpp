#include "views/commit_box_extras.hpp"

#include <algorithm>

#include "views/panel_drawing.hpp"

namespace git_client {
namespace {

using varo_ui::Rect;

// Lines of a hook's output, without the empty ones at its end; the last `keep` of them.
std::vector<std::string> last_lines_of(const std::string& output, std::size_t keep) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  while (!lines.empty() && lines.back().find_first_not_of(" \t") == std::string::npos) {
    lines.pop_back();
  }
  if (lines.size() > keep) lines.erase(lines.begin(), lines.end() - static_cast<long>(keep));
  return lines;
}

std::string reason(const HookRun& run) {
  if (run.exit_status < 0) return run.hook + " hook could not run";
  return run.hook + " hook failed (exit status " + std::to_string(run.exit_status) + ")";
}

// A check box with its label; returns the rectangle that takes the click.
Rect draw_toggle(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                 double x, double y, bool on, std::string_view label) {
  const Rect box{x, y + 3, x + 14, y + 17};
  if (on) {
    scene.fill_rounded_rect(box, 3, theme.accent);
    text.draw_text(scene, "\u2713", 11, varo_ui::Color::white(), {box.x0 + 2, box.y0});
  } else {
    scene.stroke_rounded_rect(box, 3, theme.secondary_text);
  }
  text.draw_text(scene, label, 11.5, theme.primary_text, {x + 20, y + 2});
  return {x, y, x + 20 + text.measure(label, 11.5), y + 20};
}

}  // namespace

std::optional<HookOutputView> hook_output_view(const HookTranscript& transcript) {
  const auto failed = std::find_if(transcript.runs.begin(), transcript.runs.end(),
                                   [](const HookRun& run) { return run.exit_status != 0; });
  if (failed != transcript.runs.end()) {
    HookOutputView view;
    view.failed = true;
    view.title = reason(*failed);
    if (!transcript.stopped_by) view.title += "; the commit was made";
    view.last_lines = last_lines_of(failed->output, HOOK_OUTPUT_LINES);
    return view;
  }
  for (auto run = transcript.runs.rbegin(); run != transcript.runs.rend(); ++run) {
    auto lines = last_lines_of(run->output, HOOK_OUTPUT_LINES);
    if (lines.empty()) continue;
    return HookOutputView{run->hook + " hook output", std::move(lines), false, false};
  }
  return std::nullopt;
}

double hook_output_height(const std::optional<HookOutputView>& view) {
  if (!view) return 0;
  const std::size_t shown =
      view->expanded ? view->last_lines.size() : std::min<std::size_t>(view->last_lines.size(), 1);
  return HOOK_OUTPUT_TITLE_HEIGHT + static_cast<double>(shown) * HOOK_OUTPUT_LINE_HEIGHT + 4;
}

CommitExtrasRects draw_commit_extras(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                     const varo_ui::Theme& theme, const Rect& row,
                                     const CommitChoices& choices,
                                     const std::optional<HookOutputView>& output,
                                     const Rect& output_area) {
  CommitExtrasRects rects;
  rects.amend_toggle =
      draw_toggle(scene, text, theme, row.x0, row.y0, choices.amend, "Amend last commit");
  rects.skip_hooks_toggle = draw_toggle(scene, text, theme, rects.amend_toggle.x1 + 14, row.y0,
                                        choices.skip_hooks, "Skip hooks");
  if (!output) return rects;

  scene.fill_rounded_rect(output_area, 4, panel::raised_surface(theme));
  const Rect title{output_area.x0, output_area.y0, output_area.x1,
                   output_area.y0 + HOOK_OUTPUT_TITLE_HEIGHT};
  rects.hook_output = title;
  const std::string marker = output->expanded ? "\u25be " : "\u25b8 ";
  panel::draw_fitted(scene, text, marker + output->title, 11.5,
                     output->failed ? theme.status_deleted : theme.secondary_text,
                     {title.x0 + 8, title.y0 + 5}, title.width() - 16, varo_ui::kWeightMedium);
  const std::size_t shown = output->expanded ? output->last_lines.size()
                                             : std::min<std::size_t>(output->last_lines.size(), 1);
  double y = title.y1;
  scene.push_clip(output_area);
  for (std::size_t i = output->last_lines.size() - shown; i < output->last_lines.size(); ++i) {
    text.draw_text_styled(scene, output->last_lines[i], 10.5, theme.body_text,
                          {output_area.x0 + 8, y}, output_area.width() - 16);
    y += HOOK_OUTPUT_LINE_HEIGHT;
  }
  scene.pop_clip();
  return rects;
}

}  // namespace git_client
