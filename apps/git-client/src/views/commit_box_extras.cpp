/*
 * Builds and draws what the commit box shows after a commit attempt. hook_output_view picks the
 * first failing hook, or else the last hook that printed something, and trims its output with
 * kept_output. hook_output_height sizes the area from the view's expanded flag and line count.
 * draw_commit_extras draws the amend and skip-hooks toggles and the hook title. It returns the
 * rectangles that input routing needs. When the view is expanded, the text itself is not drawn
 * here; it belongs in the returned hook_output_text rectangle.
 */
#include "views/commit_box_extras.hpp"

#include <algorithm>

#include "views/panel_drawing.hpp"
#include "views/shown_text.hpp"

namespace git_client {
namespace {

using varo_ui::Rect;

// A hook's output without the blank lines at its end and, past HOOK_OUTPUT_KEPT_BYTES, only
// its last lines.
std::string kept_output(std::string_view output) {
  // Walks back one line at a time while lines hold only blanks. Example: "ok\n\n" drops the two
  // empty lines and keeps "ok".
  std::size_t end = output.size();
  while (end > 0) {
    const std::size_t start = output.rfind('\n', end - 1);
    const std::size_t line_start = start == std::string_view::npos ? 0 : start + 1;
    const std::string_view line = output.substr(line_start, end - line_start);
    if (line.find_first_not_of(" \t\r\n") != std::string_view::npos) break;
    // end moves onto the newline before the blank line, which drops that newline too; a wholly
    // blank output ends at 0 and gives "".
    end = line_start == 0 ? 0 : line_start - 1;
  }
  std::string_view kept = output.substr(0, end);
  // Over the cap, only the tail is kept. Its first, partial line is then dropped, so the output
  // starts at a line boundary. A tail with no newline is kept as cut.
  if (kept.size() > HOOK_OUTPUT_KEPT_BYTES) {
    kept = kept.substr(kept.size() - HOOK_OUTPUT_KEPT_BYTES);
    if (const std::size_t newline = kept.find('\n'); newline != std::string_view::npos) {
      kept = kept.substr(newline + 1);
    }
  }
  std::string out(kept);
  // Removing carriage returns makes CRLF output split into lines at the newlines alone.
  std::erase(out, '\r');
  return out;
}

std::string reason(const HookRun& run) {
  // A negative exit status is read as the hook never having run.
  if (run.exit_status < 0) return run.hook + " hook could not run";
  return run.hook + " hook failed (exit status " + std::to_string(run.exit_status) + ")";
}

// A check box with its label; returns the rectangle that takes the click.
Rect draw_toggle(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                 double x, double y, bool on, std::string_view label) {
  // A 14-by-14 box, 3 down from the top of a 20-high row.
  const Rect box{x, y + 3, x + 14, y + 17};
  if (on) {
    scene.fill_rounded_rect(box, 3, theme.accent);
    text.draw_text(scene, "\u2713", 11, varo_ui::Color::white(), {box.x0 + 2, box.y0});
  } else {
    scene.stroke_rounded_rect(box, 3, theme.secondary_text);
  }
  text.draw_text(scene, label, 11.5, theme.primary_text, {x + 20, y + 2});
  // The click rectangle takes in the box, the 6-pixel gap and the label.
  return {x, y, x + 20 + text.measure(label, 11.5), y + 20};
}

}  // namespace

std::optional<HookOutputView> hook_output_view(const HookTranscript& transcript) {
  // A negative status, from a hook that could not run, also counts as a failure here.
  const auto failed = std::find_if(transcript.runs.begin(), transcript.runs.end(),
                                   [](const HookRun& run) { return run.exit_status != 0; });
  if (failed != transcript.runs.end()) {
    HookOutputView view;
    view.failed = true;
    view.title = reason(*failed);
    // When stopped_by is unset, the failing hook did not stop the commit, so the title says the
    // commit was made.
    if (!transcript.stopped_by) view.title += "; the commit was made";
    view.output = kept_output(failed->output);
    return view;
  }
  // With no failure, the newest run with any non-blank output is the one shown; runs that printed
  // only blanks are skipped.
  for (auto run = transcript.runs.rbegin(); run != transcript.runs.rend(); ++run) {
    std::string output = kept_output(run->output);
    if (output.empty()) continue;
    return HookOutputView{run->hook + " hook output", std::move(output), false, false};
  }
  return std::nullopt;
}

std::string_view HookOutputView::last_line() const {
  // Returns the text after the last newline, or the whole output when there is no newline.
  const std::size_t newline = output.rfind('\n');
  return newline == std::string::npos ? std::string_view(output)
                                      : std::string_view(output).substr(newline + 1);
}

std::size_t HookOutputView::line_count() const {
  if (output.empty()) return 0;
  // One more than the newline count. Example: "a\nb" gives 2. kept_output has already removed
  // trailing newlines.
  return static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n')) + 1;
}

double hook_output_height(const std::optional<HookOutputView>& view) {
  if (!view) return 0;
  // Collapsed shows one line, or none for empty output; expanded shows at most HOOK_OUTPUT_LINES.
  // Example: 25 lines expanded give 24 + 10 × 15 + 4 = 178.
  const std::size_t shown = view->expanded ? std::min(view->line_count(), HOOK_OUTPUT_LINES)
                                           : std::min<std::size_t>(view->line_count(), 1);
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
  // Placed 14 past the right end of the amend toggle's click rectangle, label included.
  rects.skip_hooks_toggle = draw_toggle(scene, text, theme, rects.amend_toggle.x1 + 14, row.y0,
                                        choices.skip_hooks, "Skip hooks");
  if (!output) return rects;

  scene.fill_rounded_rect(output_area, 4, panel::raised_surface(theme));
  const Rect title{output_area.x0, output_area.y0, output_area.x1,
                   output_area.y0 + HOOK_OUTPUT_TITLE_HEIGHT};
  rects.hook_output = title;
  // A down-pointing triangle when expanded, a right-pointing one when collapsed.
  const std::string marker = output->expanded ? "\u25be " : "\u25b8 ";
  panel::draw_fitted(scene, text, marker + output->title, 11.5,
                     output->failed ? theme.status_deleted : theme.secondary_text,
                     {title.x0 + 8, title.y0 + 5}, title.width() - 16, varo_ui::kWeightMedium);
  if (output->expanded) {
    // The max keeps the text rectangle from getting a negative height when the area is no taller
    // than the title.
    rects.hook_output_text = Rect{output_area.x0 + 4, title.y1, output_area.x1 - 4,
                                  std::max(output_area.y1 - 4, title.y1)};
    return rects;
  }
  // The clip keeps the collapsed last line inside the output area.
  scene.push_clip(output_area);
  std::string storage;
  text.draw_text_styled(scene, shown_text(output->last_line(), storage), 10.5, theme.body_text,
                        {output_area.x0 + 8, title.y1}, output_area.width() - 16);
  scene.pop_clip();
  return rects;
}

}  // namespace git_client
