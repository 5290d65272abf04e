/*
 * Draws the repository panel: a header with the current branch, its upstream line and the Fetch,
 * Pull and Push buttons, then a two-by-two grid of Branches, Tags, Stashes and Remotes cards. Each
 * drawing step appends BranchesControl hit rectangles to one vector in drawing order: header
 * first, then branches, tags and stashes. Remotes adds none. Every card reads its scroll offset
 * from `input.card_scroll` and reports a ScrollArea of its content rectangle, content height and
 * scroll. Rows outside a card are skipped but still advance the row cursor, so the reported height
 * counts every row. Card controls are cut to the card's content, and any left empty are dropped.
 */
#include "views/branches_panel.hpp"

#include <fmt/core.h>

#include <algorithm>

#include "views/middle_elide.hpp"
#include "views/panel_drawing.hpp"

namespace git_client {
namespace {

using varo_ui::Rect;

// A card's outer frame, and the area under its title rule where rows are drawn and clipped.
struct Card {
  Rect box;
  Rect content;
};

// The frame, title and count badge of a card; returns its clipped content area.
Card draw_card(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
               const Rect& box, std::string_view title, std::size_t count) {
  scene.fill_rounded_rect(box, 10, theme.sidebar_background);
  scene.stroke_rounded_rect(box, 10, theme.separator, 1.0);
  text.draw_text_weighted(scene, title, 13, theme.primary_text, {box.x0 + 16, box.y0 + 14},
                          std::nullopt, varo_ui::kWeightSemibold);
  const double title_width = text.measure_weighted(title, 13, varo_ui::kWeightSemibold);
  panel::draw_badge(scene, text, std::to_string(count),
                    {box.x0 + 16 + title_width + 8, box.y0 + 12}, 18, panel::raised_surface(theme),
                    theme.secondary_text);
  scene.hline(box.x0 + 12, box.x1 - 12, box.y0 + 40, panel::faint_rule(theme));
  // Content starts 48 below the top, past the rule at 40, and ends 12 above the bottom; a box from
  // y 100 to 300 gives content from 148 to 288.
  return {box, {box.x0, box.y0 + 48, box.x1, box.y1 - 12}};
}

// Whether a row from `y` to `y + height` shows in the card's content `c`.
bool row_shown(const Rect& c, double y, double height) {
  // Partial overlap counts as shown: with `c.y0` 148, a 22-high row at y 130 ends at 152 and is
  // drawn.
  return y + height > c.y0 && y < c.y1;
}

// The content height of a card whose rows ended at `y`, scrolled by `scroll`.
double card_content(const Rect& c, double y, double scroll) {
  // `c.y0 - scroll` is where the unscrolled content would start, so this is the rows' total
  // advance plus 4 top and 4 bottom padding; three branch rows give 4 + 78 + 4 = 86.
  return y - (c.y0 - scroll) + 4;
}

// The header is 56 high plus `input.band`; the three buttons are 84 wide with 8 between them, and
// the last ends 16 from the right edge.
void draw_header(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                 const Rect& area, const BranchesPanelInput& input,
                 std::vector<BranchesControl>& controls) {
  const double header_bottom = area.y0 + 56 + input.band;
  scene.fill_rect({area.x0, area.y0, area.x1, header_bottom}, theme.sidebar_background);
  scene.hline(area.x0, area.x1, header_bottom, theme.separator);
  const double buttons_left = area.x1 - 284;
  // A given label end is still kept 8 short of the buttons; 0 means the label runs up to that same
  // limit.
  const double label_end =
      input.label_end > 0 ? std::min(input.label_end, buttons_left - 8) : buttons_left - 8;
  // Kept at least 1 so that the elided head name and the upstream line get a positive width on a
  // very narrow window.
  const double label_width = std::max(label_end - (area.x0 + 16), 1.0);
  text.draw_text(scene,
                 elide_middle(text, input.snapshot.head, 14, varo_ui::kWeightRegular, label_width),
                 14, theme.primary_text, {area.x0 + 16, area.y0 + 12});
  text.draw_text(scene, upstream_line(input.snapshot), 11.5, theme.secondary_text,
                 {area.x0 + 16, area.y0 + 32}, label_width);

  struct Button {
    RemoteButton operation;
    const char* label;
    double x;
  };
  const Button buttons[] = {{RemoteButton::Fetch, "Fetch", area.x1 - 284},
                            {RemoteButton::Pull, "Pull", area.x1 - 192},
                            {RemoteButton::Push, "Push", area.x1 - 100}};
  for (const Button& b : buttons) {
    const Rect rect{b.x, area.y0 + 13, b.x + 84, area.y0 + 43};
    const bool hovered = input.hovered == b.operation;
    varo_ui::Color fill;
    varo_ui::Color label;
    // Push is the highlighted button with a white label; Fetch and Pull use a neutral lift that
    // strengthens under the pointer.
    if (b.operation == RemoteButton::Push) {
      fill = hovered ? theme.accent_second : theme.accent;
      label = varo_ui::Color::white();
    } else {
      fill = varo_ui::Colors::lift(theme, hovered ? 1.0 : 0.72);
      label = theme.primary_text;
    }
    scene.fill_rounded_rect(rect, 6, fill);
    panel::draw_centred(scene, text, b.label, 12, label, rect.x0, rect.x1, rect.y0 + 7,
                        varo_ui::kWeightMedium);
    // Header controls are never cut to a card, so they keep their full rectangles.
    BranchesControl control;
    control.action = BranchesAction::Remote;
    control.operation = b.operation;
    control.rect = rect;
    controls.push_back(std::move(control));
  }
}

// Lays out one row per branch at a 26 step: colour dot, name, optional ahead/behind counts and
// target id, plus Delete, Merge and Checkout controls. The last step cuts every control in
// `controls` to the content area, so the caller must pass a vector that holds only this card's
// controls.
void branches_card(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                   const Rect& box, const BranchesPanelInput& input,
                   std::vector<BranchesControl>& controls, ScrollArea& drawn) {
  const RepoSnapshot& snapshot = input.snapshot;
  const Card card = draw_card(scene, text, theme, box, "Branches", snapshot.branches.size());
  const Rect& c = card.content;
  scene.push_clip(c);
  const double x = c.x0;
  const double right = c.x1;
  const double scroll = input.card_scroll[0];
  // The first row sits 4 below the content top, moved up by the scroll offset.
  double y = c.y0 + 4 - scroll;
  for (const BranchInfo& branch : snapshot.branches) {
    // The y - 2 and 22 match the checkout hit area from y - 2 to y + 20, so a row whose clickable
    // part shows is drawn.
    if (!row_shown(c, y - 2, 22)) {
      y += 26;
      continue;
    }
    // HEAD gets the accent, remote branches the added colour, and other local branches a muted
    // dot.
    const varo_ui::Color dot = branch.is_head     ? theme.accent
                               : branch.is_remote ? theme.status_added
                                                  : theme.secondary_text;
    scene.fill_rounded_rect({x + 16, y + 6, x + 22, y + 12}, 3, dot);
    double text_right = right - 16;
    double row_right = right - 28;  // where the checkout area ends
    // Only local branches other than HEAD can be deleted; HEAD and remote rows keep the defaults
    // set just above.
    if (!branch.is_head && !branch.is_remote) {
      BranchesControl control;
      control.action = BranchesAction::Delete;
      control.branch = branch.name;
      control.rect = {right - 32, y, right - 16, y + 16};
      if (input.armed_delete == branch.name) {
        // Armed: the ✕ becomes a labelled button over the row's right end.
        const char* label = armed_delete_label(input.armed_unmerged);
        const double width = text.measure(label, 11.5) + 16;
        // The armed button grows leftwards from 12 inside the right edge to fit its label plus 16
        // of padding, so the row's text and checkout area shrink to its left.
        control.rect = {right - 16 - width, y - 2, right - 12, y + 18};
        scene.fill_rounded_rect(control.rect, 5, theme.status_deleted);
        text.draw_text(scene, label, 11.5, varo_ui::Color::white(), {control.rect.x0 + 8, y + 0.5});
        row_right = control.rect.x0 - 4;
        text_right = row_right - 8;
      } else {
        text.draw_text_weighted(scene, "\u2715", 12, theme.status_deleted, {right - 30, y},
                                std::nullopt, varo_ui::kWeightMedium);
        // The unarmed ✕ reserves 24 past the default text end, including 8 of space before it.
        text_right = right - 40;
      }
      controls.push_back(std::move(control));
    }
    // Every other branch offers to be merged into the current one.
    if (!branch.is_head && text_right - (x + 30) > 160) {
      constexpr std::string_view label = "Merge";
      const double width = text.measure_weighted(label, 11, varo_ui::kWeightMedium) + 14;
      BranchesControl control;
      control.action = BranchesAction::Merge;
      control.branch = branch.name;
      // The button ends at the current text end, and the text then stops 10 to its left.
      control.rect = {text_right - width, y - 1, text_right, y + 17};
      scene.fill_rounded_rect(control.rect, 4, panel::raised_surface(theme));
      text.draw_text_weighted(scene, label, 11, theme.secondary_text,
                              {control.rect.x0 + 7, y + 0.5}, std::nullopt, varo_ui::kWeightMedium);
      text_right = control.rect.x0 - 10;
      controls.push_back(std::move(control));
    }
    // The name comes first on a narrow card: the counts, then the id, give way to it.
    const int weight = branch.is_head ? varo_ui::kWeightSemibold : varo_ui::kWeightRegular;
    // The name is promised up to 55% of the space. With 300 available and a 200-wide name,
    // `wanted` is 165. A 70-wide id leaves 230, so the id shows. A further 50 of counts leaves
    // 180, so the counts show too. The name then gets 180 and is elided to fit.
    const double available = text_right - (x + 30);
    const double wanted =
        std::min(text.measure_weighted(branch.name, 12.5, weight), std::max(available * 0.55, 0.0));
    const double id_width = text.measure_styled(branch.target, 11) + 10;
    const std::string counts = branch.ahead != 0 || branch.behind != 0
                                   ? fmt::format("\u2191{} \u2193{}", branch.ahead, branch.behind)
                                   : std::string();
    // Zero ahead and zero behind give no counts text and no reserved width.
    const double counts_width = counts.empty() ? 0 : text.measure(counts, 10.5) + 10;
    const bool show_id = available - id_width >= wanted;
    const bool show_counts = show_id && available - id_width - counts_width >= wanted;
    double name_end = text_right;
    if (show_id) {
      panel::draw_right_aligned_styled(scene, text, branch.target, 11, theme.disabled_text,
                                       text_right, y + 1);
      name_end -= id_width;
    }
    // The counts sit right-aligned just left of the id, and the name then ends before them.
    if (show_counts && !counts.empty()) {
      panel::draw_right_aligned(scene, text, counts, 10.5, theme.secondary_text, name_end, y + 1);
      name_end -= counts_width;
    }
    // A long name loses its middle: its start and end tell branches apart.
    text.draw_text_weighted(
        scene, elide_middle(text, branch.name, 12.5, weight, std::max(name_end - (x + 30), 0.0)),
        12.5, branch.is_head ? theme.accent : theme.primary_text, {x + 30, y}, std::nullopt,
        weight);
    // The current branch gets no Checkout control. For other rows it is pushed after the Delete
    // and Merge controls and spans the row up to `row_right`.
    if (!branch.is_head) {
      BranchesControl control;
      control.action = BranchesAction::Checkout;
      control.branch = branch.name;
      control.rect = {x, y - 2, row_right, y + 20};
      controls.push_back(std::move(control));
    }
    y += 26;
  }
  // After the clip is popped, rows below still advanced `y`, so the height passed to
  // `card_content` covers the whole list.
  scene.pop_clip();
  // A row cut by the card's edge takes presses only on its shown part.
  for (auto& control : controls) control.rect = control.rect.intersect(c);
  // Controls scrolled wholly outside the card are removed so they cannot take presses.
  std::erase_if(controls, [](const BranchesControl& control) { return control.rect.empty(); });
  drawn = {c, card_content(c, y, scroll), scroll};
}

// A red ✕ ending at `right`, or when armed the filled button "Delete?" there; returns its hit
// rectangle.
Rect delete_mark(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                 double right, double y, bool armed) {
  // An unarmed mark is a 16-wide ✕ hit area ending at `right`.
  if (!armed) {
    text.draw_text_weighted(scene, "\u2715", 12, theme.status_deleted, {right - 14, y},
                            std::nullopt, varo_ui::kWeightMedium);
    return {right - 16, y, right, y + 16};
  }
  // Tags always use the plain label, never the unmerged one.
  const char* label = armed_delete_label(false);
  // The armed button extends 4 past `right` and spans the label plus 20, with the text starting 8
  // in.
  const Rect rect{right - text.measure(label, 11.5) - 16, y - 2, right + 4, y + 18};
  scene.fill_rounded_rect(rect, 5, theme.status_deleted);
  text.draw_text(scene, label, 11.5, varo_ui::Color::white(), {rect.x0 + 8, y + 0.5});
  return rect;
}

// Lays out one row per tag at a 28 step: a name badge, an optional message, the target id and a
// delete mark. It shares the caller's `controls` vector, so it cuts only the controls it appended.
void tags_card(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
               const Rect& box, const BranchesPanelInput& input,
               std::vector<BranchesControl>& controls, ScrollArea& drawn) {
  const RepoSnapshot& snapshot = input.snapshot;
  const double scroll = input.card_scroll[1];
  // Marks where this card's controls begin, so the clipping below leaves earlier controls alone.
  const std::size_t first_control = controls.size();
  const Card card = draw_card(scene, text, theme, box, "Tags", snapshot.tags.size());
  const Rect& c = card.content;
  scene.push_clip(c);
  double y = c.y0 + 4 - scroll;
  for (const TagInfo& tag : snapshot.tags) {
    if (!row_shown(c, y, 20)) {
      y += 28;
      continue;
    }
    panel::draw_badge(scene, text, tag.name, {c.x0 + 16, y}, 18,
                      theme.status_modified.with_alpha8(220), theme.panel_surface);
    if (tag.message) {
      const double name_width = text.measure(tag.name, 12);
      panel::draw_fitted(scene, text, *tag.message, 11, theme.secondary_text,
                         {c.x0 + 24 + name_width + 20, y + 2}, c.width() - name_width - 20 - 90);
    }
    BranchesControl control;
    control.action = BranchesAction::DeleteTag;
    control.tag = tag.name;
    control.rect =
        delete_mark(scene, text, theme, c.x1 - 16, y + 1, input.armed_tag_delete == tag.name);
    // The id is right-aligned 10 left of the mark's rectangle, so arming pushes it further left.
    panel::draw_right_aligned_styled(scene, text, tag.target, 11, theme.disabled_text,
                                     control.rect.x0 - 10, y + 2);
    controls.push_back(std::move(control));
    y += 28;
  }
  scene.pop_clip();
  // Controls cut to nothing stay in the vector here; `draw_branches_panel` removes them
  // afterwards.
  for (std::size_t i = first_control; i < controls.size(); ++i) {
    controls[i].rect = controls[i].rect.intersect(c);
  }
  drawn = {c, card_content(c, y, scroll), scroll};
}

// One of a stash row's text buttons ending at `right`; returns its hit rectangle.
Rect stash_button(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                  std::string_view label, double right, double y, bool armed) {
  // The hit rectangle pads the label by 6 on each side, and only an armed button is filled.
  const double width = text.measure_weighted(label, 11, varo_ui::kWeightMedium);
  const Rect rect{right - width - 6, y - 2, right + 6, y + 18};
  if (armed) scene.fill_rounded_rect(rect, 5, theme.status_deleted);
  panel::draw_right_aligned(scene, text, label, 11, armed ? varo_ui::Color::white() : theme.accent,
                            right, y + 1, varo_ui::kWeightMedium);
  return rect;
}

// Lays out one row per stash at a 26 step: its `stash@{n}` label, its message, and Drop, Pop and
// Apply buttons placed from right to left. Like the tags card, it cuts only the controls it
// appended.
void stashes_card(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                  const Rect& box, const BranchesPanelInput& input,
                  std::vector<BranchesControl>& controls, ScrollArea& drawn) {
  const RepoSnapshot& snapshot = input.snapshot;
  const double scroll = input.card_scroll[2];
  const std::size_t first_control = controls.size();
  const Card card = draw_card(scene, text, theme, box, "Stashes", snapshot.stashes.size());
  const Rect& c = card.content;
  scene.push_clip(c);
  double y = c.y0 + 4 - scroll;
  // The empty note does not advance `y`, so the reported content height is just the 8 of padding.
  if (snapshot.stashes.empty()) {
    text.draw_text(scene, "No stashed changes", 12, theme.secondary_text, {c.x0 + 16, y + 2});
  }
  for (const StashInfo& stash : snapshot.stashes) {
    if (!row_shown(c, y - 2, 20)) {
      y += 26;
      continue;
    }
    // Doubled braces print literal braces, so index 2 gives "stash@{2}".
    const std::string label = fmt::format("stash@{{{}}}", stash.index);
    const double label_x = c.x0 + 16;
    text.draw_text_styled(scene, label, 11, theme.accent, {label_x, y + 1});
    const double label_width = text.measure_styled(label, 11);
    // Right to left: Drop (two clicks), Pop, Apply.
    const bool armed = input.armed_drop == stash.index;
    double right = c.x1 - 14;
    // Drop comes first so it is rightmost; each next button ends 8 left of the previous rectangle.
    const std::pair<BranchesAction, std::string_view> buttons[] = {
        {BranchesAction::Drop, armed ? "Drop?" : "Drop"},
        {BranchesAction::Pop, "Pop"},
        {BranchesAction::Apply, "Apply"}};
    for (const auto& [action, name] : buttons) {
      BranchesControl control;
      control.action = action;
      control.stash = stash.index;
      control.rect =
          stash_button(scene, text, theme, name, right, y, armed && action == BranchesAction::Drop);
      right = control.rect.x0 - 8;
      controls.push_back(std::move(control));
    }
    panel::draw_fitted(scene, text, stash.message, 12, theme.primary_text,
                       {c.x0 + 24 + label_width, y},
                       std::max(0.0, right - (c.x0 + 24 + label_width) - 8));
    y += 26;
  }
  scene.pop_clip();
  for (std::size_t i = first_control; i < controls.size(); ++i) {
    controls[i].rect = controls[i].rect.intersect(c);
  }
  drawn = {c, card_content(c, y, scroll), scroll};
}

// Lists each remote's name over its URL in 40-high rows and adds no controls, so it needs no
// controls vector.
void remotes_card(varo_ui::Scene& scene, varo_ui::TextRenderer& text, const varo_ui::Theme& theme,
                  const Rect& box, const RepoSnapshot& snapshot, double scroll, ScrollArea& drawn) {
  const Card card = draw_card(scene, text, theme, box, "Remotes", snapshot.remotes.size());
  const Rect& c = card.content;
  scene.push_clip(c);
  double y = c.y0 + 4 - scroll;
  for (const RemoteInfo& remote : snapshot.remotes) {
    if (!row_shown(c, y, 32)) {
      y += 40;
      continue;
    }
    text.draw_text_weighted(scene, remote.name, 12.5, theme.primary_text, {c.x0 + 16, y},
                            std::max(c.width() - 32, 1.0), varo_ui::kWeightMedium);
    panel::draw_fitted(scene, text, remote.url, 11, theme.secondary_text, {c.x0 + 16, y + 16},
                       c.width() - 32);
    y += 40;
  }
  scene.pop_clip();
  drawn = {c, card_content(c, y, scroll), scroll};
}

}  // namespace

const char* armed_delete_label(bool unmerged) {
  return unmerged ? "Delete unmerged branch?" : "Delete?";
}

std::string upstream_line(const RepoSnapshot& snapshot) {
  // A repository without commits takes precedence over the detached check.
  if (snapshot.head_unborn) return "no commits yet";
  const auto head = std::find_if(snapshot.branches.begin(), snapshot.branches.end(),
                                 [](const BranchInfo& b) { return b.is_head; });
  if (head == snapshot.branches.end()) return "detached";
  // For upstream "origin/main", 2 ahead and 0 behind, this gives "origin/main  ↑2 ↓0"; with no
  // upstream, "no upstream" takes its place.
  return fmt::format("{}  \u2191{} \u2193{}", head->upstream.value_or("no upstream"), head->ahead,
                     head->behind);
}

// Fills the area, draws the header, then the four cards in a grid. It returns all controls in
// drawing order and, when `input.cards` is set, copies the four scroll areas there.
std::vector<BranchesControl> draw_branches_panel(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                                 const varo_ui::Theme& theme, const Rect& area,
                                                 const BranchesPanelInput& input) {
  std::vector<BranchesControl> controls;
  scene.fill_rect(area, theme.panel_surface);
  draw_header(scene, text, theme, area, input, controls);

  // 48 is the 16 margin on each side plus the 16 gap; an 800-wide area gives 376-wide columns at
  // 16 and 408.
  const double column = (area.x1 - area.x0 - 48) / 2;
  // 104 is the 72 above the first row plus the 16 gap and the 16 bottom margin.
  const double row = (area.y1 - area.y0 - 104 - input.band) / 2;
  const double left = area.x0 + 16;
  const double right = left + column + 16;
  // The cards start 16 below the 56-high header and its band.
  const double top = area.y0 + 72 + input.band;
  const double bottom = top + row + 16;
  std::array<ScrollArea, 4> cards;
  // Each card hands back its own controls, cut to what it shows.
  std::vector<BranchesControl> branch_controls;
  branches_card(scene, text, theme, {left, top, left + column, top + row}, input, branch_controls,
                cards[0]);
  controls.insert(controls.end(), branch_controls.begin(), branch_controls.end());
  tags_card(scene, text, theme, {right, top, right + column, top + row}, input, controls, cards[1]);
  stashes_card(scene, text, theme, {left, bottom, left + column, bottom + row}, input, controls,
               cards[2]);
  // Removes tag and stash controls that were cut to nothing.
  std::erase_if(controls, [](const BranchesControl& control) { return control.rect.empty(); });
  remotes_card(scene, text, theme, {right, bottom, right + column, bottom + row}, input.snapshot,
               input.card_scroll[3], cards[3]);
  if (input.cards != nullptr) *input.cards = cards;
  return controls;
}

}  // namespace git_client
