#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "operations/hooks.hpp"
#include "varo_ui/geometry.hpp"
#include "varo_ui/scene.hpp"
#include "varo_ui/text_renderer.hpp"
#include "varo_ui/theme.hpp"

namespace git_client {

// The row of per-commit choices under the message field.
inline constexpr double COMMIT_OPTIONS_ROW_HEIGHT = 28;
// Lines the expanded hook output shows before it scrolls; the collapsed one shows the last line.
inline constexpr std::size_t HOOK_OUTPUT_LINES = 10;
inline constexpr double HOOK_OUTPUT_LINE_HEIGHT = 15;
inline constexpr double HOOK_OUTPUT_TITLE_HEIGHT = 24;
// A hook that prints more keeps its last this many bytes, which is where its verdict is.
inline constexpr std::size_t HOOK_OUTPUT_KEPT_BYTES = 256 * 1024;

// What the commit box shows of the hooks the last commit attempt ran.
struct HookOutputView {
  std::string title;   // "pre-commit hook failed (exit status 1)"
  std::string output;  // all of it, without blank lines at its end
  bool failed = false;
  bool expanded = false;
  bool operator==(const HookOutputView&) const = default;

  // The output's last line, which the collapsed view shows.
  std::string_view last_line() const;
  std::size_t line_count() const;
};

// Nothing when the hooks neither failed nor printed anything.
std::optional<HookOutputView> hook_output_view(const HookTranscript& transcript);

// The height the hook output takes under the message field (0 without one).
double hook_output_height(const std::optional<HookOutputView>& view);

struct CommitChoices {
  bool amend = false;
  bool skip_hooks = false;
};

// Where the extras were drawn, for input routing.
struct CommitExtrasRects {
  varo_ui::Rect amend_toggle;
  varo_ui::Rect skip_hooks_toggle;
  std::optional<varo_ui::Rect> hook_output;  // the title row that expands and collapses it
  // Expanded, where the output's own field goes: it scrolls, selects and copies.
  std::optional<varo_ui::Rect> hook_output_text;
};

// Draws the options row at `row` ("Amend last commit", "Skip hooks") and, when given, the hook
// output in `output_area`.
CommitExtrasRects draw_commit_extras(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                     const varo_ui::Theme& theme, const varo_ui::Rect& row,
                                     const CommitChoices& choices,
                                     const std::optional<HookOutputView>& output,
                                     const varo_ui::Rect& output_area);

}  // namespace git_client
