/*
 * Draws the open rebase editor as a panel over the dimmed window and records every rect it draws
 * in the editor's hits, which the editor's pointer handling reads on later events. The panel's
 * height is its fixed parts plus as many list rows as fit, and the list scrolls so the selected
 * row stays visible. Each row shows a tinted command pill, the short commit id and the summary, or
 * the first line of an edited message, with dropped commits struck through. Below the list come
 * the error line, the message field while it has focus, the two buttons and a footer of key hints
 * that changes with focus.
 */
#include "views/rebase/rebase_editor_draw.hpp"

#include <algorithm>

#include "views/palette/palette_draw.hpp"

namespace git_client {
namespace {

using namespace overlay;
using varo_ui::Rect;

constexpr double LABEL_HEIGHT = 20;
constexpr double LIST_ROW_HEIGHT = 28;
constexpr double ACTION_WIDTH = 64;
constexpr double BUTTON_WIDTH = 120;
constexpr double ERROR_HEIGHT = 22;

// Each command's colour: what it keeps, changes or throws away at a glance.
varo_ui::Color action_colour(const varo_ui::Theme& theme, RebaseAction action) {
  switch (action) {
    case RebaseAction::Pick:
      return theme.secondary_text;
    case RebaseAction::Reword:
    case RebaseAction::Edit:
      return theme.accent;
    case RebaseAction::Squash:
    case RebaseAction::Fixup:
      return theme.status_modified;
    case RebaseAction::Drop:
      return theme.status_deleted;
  }
  return theme.secondary_text;
}

}  // namespace

void draw_rebase_editor(RebaseEditor& editor, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                        const varo_ui::Theme& theme, const Rect& window) {
  if (!editor.is_open()) return;
  // Hits are rebuilt from scratch each frame so rows of an earlier, longer list cannot linger.
  editor.hits() = {};
  const auto [x0, x1, top] = dim_window(scene, window);
  const double inner = x1 - x0 - 2 * PADDING;
  const bool message = editor.focus() == RebaseEditor::Focus::Message;
  // The field grows with its text but never below one field height.
  const double message_height =
      message ? std::max(FIELD_HEIGHT, editor.message_input().preferred_height(text, inner)) : 0;
  // Everything but the list rows: top padding, title, error line, the optional message label,
  // field and 6-pixel gap, the button row, bottom padding and footer.
  const double fixed = PADDING + LABEL_HEIGHT + ERROR_HEIGHT +
                       (message ? LABEL_HEIGHT + message_height + 6 : 0) + FIELD_HEIGHT + PADDING +
                       FOOTER_HEIGHT;
  const std::size_t count = editor.steps().size();
  // At least one row's room even on a very short window.
  const double room = std::max(window.y1 - MARGIN - top - fixed, LIST_ROW_HEIGHT);
  // Example: room 200 gives 200 / 28 = 7 rows, capped by `count`; an empty list gives 0.
  const std::size_t shown =
      std::min(count, std::max<std::size_t>(1, static_cast<std::size_t>(room / LIST_ROW_HEIGHT)));
  // The selected row stays in view.
  const std::size_t first =
      editor.selected() < shown ? 0 : std::min(editor.selected() + 1 - shown, count - shown);
  const double height = fixed + static_cast<double>(shown) * LIST_ROW_HEIGHT;
  const Rect panel{x0, top, x1, top + height};
  draw_panel(scene, theme, panel);
  editor.hits().panel = panel;

  double y = top + PADDING;
  text.draw_text(scene, editor.title(), TEXT_SIZE, theme.primary_text, {x0 + PADDING, y}, inner);
  y += LABEL_HEIGHT;
  editor.hits().first_row = first;
  for (std::size_t i = first; i < first + shown; ++i) {
    const RebaseStep& step = editor.steps()[i];
    const Rect row{x0 + PADDING, y, x1 - PADDING, y + LIST_ROW_HEIGHT};
    if (i == editor.selected()) draw_selected_row(scene, theme, row);
    // The pill is inset 5 pixels top and bottom within the 28-pixel row and 6 from its left.
    const Rect pill{row.x0 + 6, y + 5, row.x0 + 6 + ACTION_WIDTH, y + LIST_ROW_HEIGHT - 5};
    const varo_ui::Color colour = action_colour(theme, step.action);
    // A faint tint of the command's colour behind its name drawn in the full colour.
    scene.fill_rounded_rect(pill, 5, colour.with_alpha8(40));
    text.draw_text_weighted(scene, rebase_action_name(step.action), SMALL_SIZE, colour,
                            {pill.x0 + 8, pill.y0 + 2}, std::nullopt, varo_ui::kWeightMedium);
    const double id_x = pill.x1 + 10;
    text.draw_text(scene, step.commit.substr(0, 7), SMALL_SIZE, theme.secondary_text,
                   {id_x, y + 7});
    std::string summary = step.summary;
    if (!step.message.empty()) {
      // An edited message replaces the summary, prefixed with a pencil and cut at its first
      // newline.
      summary = "\u270e " + step.message.substr(0, step.message.find('\n'));
    }
    const double summary_x = id_x + 64;
    const varo_ui::Color ink =
        step.action == RebaseAction::Drop ? theme.secondary_text : theme.primary_text;
    // The width never goes below 1, even on a very narrow panel.
    text.draw_text(scene, summary, TEXT_SIZE, ink, {summary_x, y + 6},
                   std::max(row.x1 - summary_x - 8, 1.0));
    if (step.action == RebaseAction::Drop) {
      // The strike line ends where the text ends or 8 pixels before the row's edge, whichever
      // comes first.
      scene.hline(summary_x, std::min(row.x1 - 8, summary_x + text.measure(summary, TEXT_SIZE)),
                  y + LIST_ROW_HEIGHT / 2, theme.secondary_text);
    }
    // Rows and pills are pushed in drawing order, so index k in either belongs to list row `first
    // + k`.
    editor.hits().rows.push_back(row);
    editor.hits().actions.push_back(pill);
    y += LIST_ROW_HEIGHT;
  }
  if (editor.error()) {
    text.draw_text(scene, *editor.error(), SMALL_SIZE, theme.status_deleted, {x0 + PADDING, y + 4},
                   inner);
  }
  // The error line's height is reserved even without an error, so the panel does not jump when one
  // appears.
  y += ERROR_HEIGHT;
  if (message) {
    // The field edits the selected step, and its label says whether that is a squash's message or
    // a reword's.
    const RebaseStep& step = editor.steps()[editor.selected()];
    text.draw_text(scene,
                   std::string(step.action == RebaseAction::Squash ? "Message of the squash of "
                                                                   : "New message of ") +
                       step.commit.substr(0, 7),
                   SMALL_SIZE, theme.secondary_text, {x0 + PADDING, y + 3});
    y += LABEL_HEIGHT;
    editor.message_input().draw(scene, text, theme,
                                {x0 + PADDING, y, x1 - PADDING, y + message_height});
    y += message_height + 6;
  }
  const Rect start{x1 - PADDING - BUTTON_WIDTH, y, x1 - PADDING, y + FIELD_HEIGHT};
  const Rect cancel{start.x0 - 8 - BUTTON_WIDTH, y, start.x0 - 8, y + FIELD_HEIGHT};
  draw_button(scene, text, theme, cancel, "Cancel", false, true);
  draw_button(scene, text, theme, start, "Start rebase", true, count > 0);
  editor.hits().cancel = cancel;
  editor.hits().start = start;
  // The hints follow focus: field keys while typing, list keys otherwise.
  draw_footer(scene, text, theme, panel,
              message ? "Shift+Enter for a new line \u00b7 Enter or Tab to keep the message"
                      : "\u2191\u2193 select \u00b7 Alt+\u2191\u2193 or drag to move \u00b7 p r e "
                        "s f d command \u00b7 a autosquash \u00b7 Tab message \u00b7 Enter start "
                        "\u00b7 Esc cancel");
}

}  // namespace git_client
