/*
 * Draws one frame of the git client's main window into a varo_ui scene and writes into
 * WindowMemory the rectangles where its controls and scroll regions landed. The public draw resets
 * that memory, advances scrolling and builds a Frame that every helper shares. It then draws one
 * of three things: the empty state when no repository is open, a title-only first frame while
 * loading, or the header, an optional operation banner, the current screen's content and, when
 * shown, the side pane clipped to its rectangle. Each scroll region is reported to
 * scrolling::drawn with its content height, and a pending reveal scrolls the selected row into
 * view for that one frame.
 */
#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <utility>

#include "app/git_client_app.hpp"
#include "app/window/find_bar.hpp"
#include "app/window/main_window.hpp"
#include "app/window/scroll_routing.hpp"
#include "app/window/window_keys.hpp"
#include "app/window/window_texts.hpp"
#include "common/text.hpp"
#include "settings/recent_repositories.hpp"
#include "transport/progress_text.hpp"
#include "views/changes_panel.hpp"
#include "views/commit_detail.hpp"
#include "views/history_panel.hpp"
#include "views/operation_banner.hpp"
#include "views/panel_drawing.hpp"
#include "views/shown_text.hpp"
#include "views/three_way_view.hpp"
#include "views/window_geometry.hpp"

namespace git_client::main_window {
namespace {

using varo_ui::Color;
using varo_ui::Rect;
using window_geometry::WidthClass;

// Tab order left to right; draw_tabs indexes both its measured widths and strip.tabs by this
// order.
constexpr std::array<Screen, 3> SCREENS = {Screen::Changes, Screen::History, Screen::Branches};

// State bundle for one draw call: references to the app, memory, scene, renderer and theme, plus
// the window and its width class. It is built inside draw, so it must not outlive that call.
struct Frame {
  GitClientApp& app;
  WindowMemory& memory;
  varo_ui::Scene& scene;
  varo_ui::TextRenderer& text;
  const varo_ui::Theme& theme;
  Rect window;
  WidthClass width_class;
  // An arrow key moved the selection: its row is scrolled into view.
  bool reveal = false;
};

// Three 2-unit bars spaced 5.5 apart, starting 10 below the top and inset 9 from each side; with
// r.y0 = 0 the bars sit at y 10, 15.5 and 21. Open uses the accent fill with white bars.
void draw_navigation_toggle(Frame& f, const Rect& r, bool open) {
  f.scene.fill_rounded_rect(r, 8, open ? f.theme.accent : panel::raised_surface(f.theme));
  const Color bars = open ? Color::white() : f.theme.primary_text;
  for (int i = 0; i < 3; ++i) {
    const double y = r.y0 + 10 + 5.5 * i;
    f.scene.fill_rounded_rect({r.x0 + 9, y, r.x1 - 9, y + 2}, 1, bars);
  }
}

// Two rows: the repository name with a branch pill, then the status line with an optional busy
// dot, a Cancel button and a progress bar. The width is floored at 40, so x = 64 and block_end =
// 80 still gives 40.
void draw_title_block(Frame& f, double x, double block_end) {
  const auto& snapshot = f.app.snapshot();
  const double y0 = f.window.y0;
  const double width = std::max(block_end - x, 40.0);
  // An empty snapshot name falls back to "Repository".
  const std::string name = snapshot.name.empty() ? std::string("Repository") : snapshot.name;
  f.text.draw_text_weighted(f.scene, name, 15, f.theme.primary_text, {x, y0 + 9}, width,
                            varo_ui::kWeightStrongest);
  const double name_width = f.text.measure_weighted(name, 15, varo_ui::kWeightStrongest);
  if (!snapshot.head.empty()) {
    const double pill_x = x + name_width + 10;
    const double pill_width = f.text.measure(snapshot.head, 14) + 20;
    // The pill is drawn only if its right edge fits inside the block; otherwise it is left out
    // rather than clipped. For example, x = 64 and a name 100 wide put the pill at 174.
    if (pill_x + pill_width <= x + width) {
      f.scene.fill_rounded_rect({pill_x, y0 + 7, pill_x + pill_width, y0 + 28}, 10.5,
                                panel::raised_surface(f.theme));
      f.text.draw_text(f.scene, snapshot.head, 14, f.theme.secondary_text, {pill_x + 10, y0 + 8});
    }
  }
  // Repository work running for a while: a quiet dot before the status text.
  double status_x = x;
  if (f.app.repository_busy()) {
    f.scene.fill_rounded_rect({x, y0 + 35, x + 7, y0 + 42}, 3.5, f.theme.accent);
    status_x += 13;
  }
  // Colour precedence: error before news before the neutral secondary colour.
  const StatusLine status = status_line(f.app);
  const Color colour = status.is_error  ? f.theme.status_deleted
                       : status.is_news ? f.theme.status_added
                                        : f.theme.secondary_text;
  double status_end = x + width;
  // Checked separately from repository_busy above, so the dot and the Cancel button can appear
  // independently.
  if (f.app.busy()) {
    // Remote work: a "Cancel" button at the end of the line and a thin bar under the numbers.
    const double button_width = f.text.measure("Cancel", 11.5) + 16;
    const Rect button{x + width - button_width, y0 + 29, x + width, y0 + 47};
    f.scene.fill_rounded_rect(button, 5, panel::raised_surface(f.theme));
    panel::draw_centred(f.scene, f.text, "Cancel", 11.5, f.theme.primary_text, button.x0, button.x1,
                        y0 + 30);
    // The button rectangle is written only in frames where remote work is busy.
    f.memory.cancel_remote_button = button;
    // The status text stops 10 short of the button, but is never given less than 40 of width.
    status_end = std::max(button.x0 - 10, x + 40);
    if (auto progress = f.app.remote_progress()) {
      // The bar spans from the status start to status_end, and its fill is the track times
      // progress_fraction; a track of 200 at fraction 0.25 fills 50.
      const double track = status_end - status_x;
      f.scene.fill_rounded_rect({status_x, y0 + 46, status_end, y0 + 48}, 1,
                                panel::raised_surface(f.theme));
      f.scene.fill_rounded_rect(
          {status_x, y0 + 46, status_x + track * progress_fraction(*progress), y0 + 48}, 1,
          f.theme.accent);
    }
  }
  // The clip keeps long status text from running under the Cancel button, and the same rectangle
  // is stored as the status line's area.
  const Rect clip{x, y0 + 30, status_end, y0 + 46};
  f.scene.push_clip(clip);
  f.text.draw_text(f.scene, status.text, 11.5, colour, {status_x, y0 + 30});
  f.scene.pop_clip();
  f.memory.status_line = clip;
}

// Each tab's width is its 13-size title plus padding (20 when narrow, 28 otherwise), and
// window_geometry::tab_strip positions them. Each tab is appended to memory.tabs in SCREENS order;
// draw_header reads the first entry afterwards.
void draw_tabs(Frame& f) {
  std::array<double, 3> widths{};
  const double extra = f.width_class == WidthClass::Narrow ? 20 : 28;
  for (std::size_t i = 0; i < 3; ++i) {
    widths[i] = f.text.measure(screen_tab_title(SCREENS[i]), 13) + extra;
  }
  const auto strip = window_geometry::tab_strip(f.window, f.width_class, widths);
  f.scene.fill_rounded_rect(strip.strip, 9, f.theme.panel_surface);
  for (std::size_t i = 0; i < 3; ++i) {
    const Rect& tab = strip.tabs[i];
    const bool selected = f.app.screen() == SCREENS[i];
    // Only the current screen's tab gets the accent fill and white text.
    if (selected) f.scene.fill_rounded_rect(tab, 7, f.theme.accent);
    panel::draw_centred(f.scene, f.text, screen_tab_title(SCREENS[i]), 13,
                        selected ? Color::white() : f.theme.secondary_text, tab.x0, tab.x1,
                        strip.strip.y0 + 8);
    f.memory.tabs.emplace_back(SCREENS[i], tab);
  }
}

// A two-segment Unified/Split control and a Syntax toggle. Both rectangles come from
// window_geometry and are stored in memory.
void draw_view_controls(Frame& f) {
  const Rect layout = window_geometry::diff_layout_control(f.window, f.width_class);
  f.scene.fill_rounded_rect(layout, 9, f.theme.panel_surface);
  const bool split = f.app.view_settings().diff_layout == DiffLayout::Split;
  const char* labels[] = {"Unified", "Split"};
  for (int i = 0; i < 2; ++i) {
    // Each segment is 75 wide measured from layout.x0, whatever the width of layout itself.
    const Rect segment{layout.x0 + 75 * i, layout.y0, layout.x0 + 75 * (i + 1), layout.y1};
    // Segment 0 is active when the layout is not split and segment 1 when it is.
    const bool active = (i == 1) == split;
    if (active) f.scene.fill_rounded_rect(segment.inset(3), 7, f.theme.accent);
    panel::draw_centred(f.scene, f.text, labels[i], 12,
                        active ? Color::white() : f.theme.secondary_text, segment.x0, segment.x1,
                        layout.y0 + 9);
  }
  f.memory.diff_layout_control = layout;

  const Rect syntax = window_geometry::syntax_toggle(f.window, f.width_class);
  const bool on = f.app.view_settings().syntax_highlight;
  f.scene.fill_rounded_rect(syntax, 9, on ? f.theme.accent : f.theme.panel_surface);
  panel::draw_centred(f.scene, f.text, "Syntax", 12, on ? Color::white() : f.theme.secondary_text,
                      syntax.x0, syntax.x1, syntax.y0 + 9);
  f.memory.syntax_toggle = syntax;
}

// The header's strip and navigation toggle; returns where the title block starts.
double draw_header_strip(Frame& f, double height) {
  const Rect header{f.window.x0, f.window.y0, f.window.x1, f.window.y0 + height};
  f.scene.fill_rect(header, f.theme.sidebar_background);
  f.scene.hline(header.x0, header.x1, header.y1 - 1, f.theme.separator);
  double title_x = f.window.x0 + 20;
  // The navigation toggle appears only below the Wide class and never on Branches. It pushes the
  // title from x0+20 to x0+64.
  if (f.width_class != WidthClass::Wide && f.app.screen() != Screen::Branches) {
    const Rect toggle = window_geometry::navigation_toggle(f.window);
    draw_navigation_toggle(f, toggle, f.app.navigation_open());
    f.memory.navigation_toggle = toggle;
    title_x += 44;
  }
  return title_x;
}

void draw_header(Frame& f, double height) {
  // The strip is drawn first so the tabs and title paint over its background.
  const double title_x = draw_header_strip(f, height);
  draw_tabs(f);
  double block_end = f.window.x1 - 20;
  switch (f.width_class) {
    case WidthClass::Wide:
      // Wide: the title block ends 18 left of the first tab, which draw_tabs has just recorded.
      block_end = f.memory.tabs.front().second.x0 - 6 - 12;
      break;
    case WidthClass::Medium:
      block_end = f.window.x1 - 230 - 12;  // the view controls share the first row
      break;
    case WidthClass::Narrow:
      block_end = f.window.x1 - 20;
      break;
  }
  draw_title_block(f, title_x, block_end);
  draw_view_controls(f);
}

// How tall a diff's rows are in the layout shown.
double diff_content_height(const DiffModel& model, bool split) {
  // The split layout pairs lines into rows with build_split_rows, so its count can differ from
  // lines.size(). For example, 50 rows give 50 × DIFF_ROW_HEIGHT plus 8 of bottom padding.
  const std::size_t rows = split ? build_split_rows(model).size() : model.lines.size();
  return DIFF_ROW_HEIGHT * static_cast<double>(rows) + 8;
}

// The diff header of the Changes screen and, below it, the diff view.
void draw_changes_content(Frame& f, const Rect& content) {
  // A 36-high band holds the path, the discard button and the +/− counts above the diff.
  const Rect header{content.x0, content.y0, content.x1, content.y0 + 36};
  f.scene.fill_rect(header, f.theme.panel_surface);
  f.scene.hline(header.x0, header.x1, header.y1 - 1, f.theme.separator);
  Rect view{content.x0, header.y1, content.x1, content.y1};
  const SelectedFile selected = selected_file(f.app);
  // No file selected: placeholder text and a blank view. diff_view is still recorded before
  // returning.
  if (!selected.file) {
    f.text.draw_text(f.scene, "Select a file to view its diff", 13, f.theme.secondary_text,
                     {header.x0 + 16, header.y0 + 9});
    f.memory.diff_view = view;
    f.scene.fill_rect(view, f.theme.panel_surface);
    return;
  }
  // A file is selected but its diff is not available: the view stays blank and the header is left
  // empty.
  if (!selected.diff) {
    f.memory.diff_view = view;
    f.scene.fill_rect(view, f.theme.panel_surface);
    return;
  }
  const DiffModel& model = *selected.diff;
  // A conflicted file shows each conflict's three sides above its result.
  f.memory.conflict_controls.clear();
  // The three-way area takes the smaller of three_way_height and max(half the view, 120). With a
  // 600-high view and 450 needed, it gets 300.
  if (selected.file->kind == ChangeKind::Conflicted && !model.conflicts.empty()) {
    const double height =
        std::min(three_way_height(model.conflicts), std::max(view.height() * 0.5, 120.0));
    // Clamped to view.y1, so a view shorter than 120 is not overrun.
    const Rect sides{view.x0, view.y0, view.x1, std::min(view.y0 + height, view.y1)};
    f.memory.conflict_controls =
        draw_three_way_view(f.scene, f.text, f.theme, sides, model.conflicts, model.language);
    // The diff proper starts below the conflict sides.
    view.y0 = sides.y1;
  }
  f.memory.diff_view = view;
  const std::string counts =
      fmt::format("+{}  \u2212{}", model.added_count(), model.removed_count());
  const double counts_width = f.text.measure(counts, 12);
  // The counts are right-aligned 16 in from the header's right edge.
  const double counts_x = header.x1 - 16 - counts_width;
  f.text.draw_text(f.scene, counts, 12, f.theme.secondary_text, {counts_x, header.y0 + 10});

  // The path may run to 160 short of the right edge; with a discard button it stops 24 before the
  // button.
  double path_end = header.x1 - 160;
  if (discard_file_offered(f.app)) {
    // While the discard-file confirmation is pending, the button turns red with white text and its
    // label changes through discard_file_label.
    const bool armed = f.app.pending_confirmation() == PendingConfirmation::discard_file();
    const char* label = discard_file_label(selected.area, armed);
    const double width = f.text.measure(label, 11.5) + 20;
    const Rect button{counts_x - 12 - width, header.y0 + 6, counts_x - 12, header.y0 + 30};
    f.scene.fill_rounded_rect(button, 6,
                              armed ? f.theme.status_deleted : panel::raised_surface(f.theme));
    f.text.draw_text(f.scene, label, 11.5, armed ? Color::white() : f.theme.status_deleted,
                     {button.x0 + 10, button.y0 + 4.5});
    f.memory.discard_button = button;
    path_end = button.x0 - 24;
  }
  const std::string path = rename_label(*selected.file);
  const double path_x = header.x0 + 16;
  // The clip always leaves the path at least 40 of width, even when the button crowds it.
  f.scene.push_clip({path_x, header.y0, std::max(path_end, path_x + 40), header.y1});
  // Local buffer handed to shown_text. It stays alive through the draw_text call that uses
  // shown_text's result.
  std::string path_storage;
  f.text.draw_text(f.scene, shown_text(path, path_storage), 13, f.theme.primary_text,
                   {path_x, header.y0 + 9});
  f.scene.pop_clip();

  const auto& settings = f.app.view_settings();
  std::optional<std::size_t> armed_hunk;
  // Only a DiscardHunk confirmation arms a hunk; any other pending kind leaves armed_hunk empty.
  if (f.app.pending_confirmation().kind == PendingConfirmation::Kind::DiscardHunk) {
    armed_hunk = f.app.pending_confirmation().hunk;
  }
  // The line picker follows the current model and whether the staged side is shown, before the
  // view reads it.
  f.memory.line_picker.follow(model, selected.area == ChangeArea::Staged);
  // Positional fields: model, staged flag, armed hunk, hovered hunk, split, syntax, scroll,
  // untracked flag; their order must match DiffViewInput.
  DiffViewInput input{model,
                      selected.area == ChangeArea::Staged,
                      armed_hunk,
                      f.app.hovered_hunk(),
                      settings.diff_layout == DiffLayout::Split,
                      settings.syntax_highlight,
                      f.app.diff_scroll(),
                      selected.area == ChangeArea::Untracked};
  input.show_whitespace = settings.show_whitespace;
  // A conflicted file's diff shows the markers against HEAD: each conflict is settled by taking
  // a side or editing, then the file is marked resolved; no hunk is staged or discarded apart.
  input.conflict = selected.file->kind == ChangeKind::Conflicted;
  // The split and unified layouts each have their own wrap cache in memory. The cache for the
  // active layout is refreshed every frame from the view width, and the input points at it, which
  // stays valid because memory outlives the frame.
  if (settings.wrap_lines && input.split) {
    f.memory.split_wrap.update(model, diff_split_wrap_columns(f.text, view.width()));
    input.split_wrap = &f.memory.split_wrap;
  } else if (settings.wrap_lines) {
    f.memory.diff_wrap.update(model, diff_wrap_columns(f.text, view.width()));
    input.wrap = &f.memory.diff_wrap;
  }
  input.current_hunk = keys::current_hunk(f.app);
  input.picker = &f.memory.line_picker;
  f.memory.hunk_controls = draw_diff_view(f.scene, f.text, f.theme, view, input);
  // Height comes from diff_row_count on the same input, so it follows the layout and wrap settings
  // the view was drawn with.
  const double content_height = DIFF_ROW_HEIGHT * static_cast<double>(diff_row_count(input)) + 8;
  scrolling::drawn(f.app, f.scene, f.theme, ScrollRegion::Diff, view, content_height);
}

void draw_changes_pane(Frame& f, const Rect& pane) {
  std::optional<ChangeSelection> selection;
  // Only the area and index of the app's selection are passed to the panel.
  if (const auto& s = f.app.selected_change()) selection = ChangeSelection{s->area, s->index};
  auto& input = f.app.commit_input();
  // The field's width inside the panel sets how its message wraps, and so its height.
  const double message_height =
      std::max(MESSAGE_FIELD_MIN_HEIGHT, input.preferred_height(f.text, pane.width() - 24));
  // The find bar is drawn first and returns the list area left below it.
  const Rect list = find_bar::draw_changes_bar(f.app, f.scene, f.text, f.theme, pane);
  auto result = draw_changes_panel(
      f.scene, f.text, f.theme, list,
      {f.app.snapshot(), selection, f.memory.changes_scroll, input.text(), message_height,
       f.app.find_bars().changes.applied, f.app.commit_choices(), f.app.hook_output(),
       f.app.commit_button_override(), f.app.loading(),
       f.app.pending_confirmation().kind == PendingConfirmation::Kind::MarkResolved
           ? std::optional<std::string>(f.app.pending_confirmation().path)
           : std::nullopt});
  // The message field is drawn after the panel has laid out its rectangle.
  input.draw(f.scene, f.text, f.theme, result.message_field);
  f.memory.hook_output_field = result.hook_output_text;
  // Hook output text is drawn only when the panel produced an area for it.
  if (result.hook_output_text) {
    f.app.hook_output_text().draw(f.scene, f.text, f.theme, *result.hook_output_text);
  }
  f.memory.changes_controls = std::move(result.controls);
  f.memory.message_field = result.message_field;
  f.memory.changes_list = result.list_area;
  scrolling::drawn(f.app, f.scene, f.theme, ScrollRegion::ChangesList, result.list_area,
                   result.list_height);
  // Only on a reveal frame, and only if the selected row was laid out.
  if (f.reveal && result.selected_row) {
    scrolling::reveal(f.app, ScrollRegion::ChangesList, result.selected_row->y0,
                      result.selected_row->y1);
  }
}

void draw_history_pane(Frame& f, const Rect& whole_pane) {
  // The find bar takes the top of the pane; the commit list gets the rest.
  const Rect pane = find_bar::draw_history_bar(f.app, f.scene, f.text, f.theme, whole_pane);
  f.memory.history_rows = draw_commit_list(
      f.scene, f.text, f.theme, pane,
      {f.app.history().commits(), f.app.history_layout(), f.app.selected_commit(),
       f.app.history_scroll(), f.app.snapshot().head,
       f.app.history().ended() ? "" : "Loading\u2026", &f.app.history().matches()});
  f.memory.history_list = pane;
  // The "Loading…" row under the last loaded page is part of the list.
  const std::size_t rows_drawn =
      f.app.history().commits().size() + (f.app.history().ended() ? 0 : 1);
  scrolling::drawn(f.app, f.scene, f.theme, ScrollRegion::History, pane,
                   HISTORY_ROW_HEIGHT * static_cast<double>(rows_drawn) + 8);
  const auto& rows = f.memory.history_rows;
  // Bounds check, because the selected index can point past the rows that were drawn.
  if (f.reveal && f.app.selected_commit() < rows.size()) {
    const Rect& row = rows[f.app.selected_commit()];
    scrolling::reveal(f.app, ScrollRegion::History, row.y0, row.y1);
  }
}

// The selected commit's details and changed files; with a file selected, its diff below them.
void draw_history_content(Frame& f, const Rect& content) {
  // Recorded before the early return so the area is known even with no commit selected.
  f.memory.commit_details = content;
  const auto& commits = f.app.history().commits();
  // An out-of-range selection, including an empty history, leaves a blank background.
  if (f.app.selected_commit() >= commits.size()) {
    f.scene.fill_rect(content, f.theme.sidebar_background);
    return;
  }
  const CommitChangesEntry changes = f.app.selected_commit_changes();
  const ChangedFile* file = nullptr;
  const DiffModel* model = nullptr;
  // The entry and the changes it holds must both be present, and the chosen file index must be in
  // range. find_diff may still yield null.
  if (changes && *changes && f.app.selected_commit_file()) {
    const CommitChanges& read = **changes;
    if (*f.app.selected_commit_file() < read.files.size()) {
      file = &read.files[*f.app.selected_commit_file()];
      model = read.find_diff(file->path);
    }
  }
  Rect details = content;
  // With a file shown, the details take 40% of the height, but at least 120: 500 high gives 200,
  // 250 high gives 120.
  if (file != nullptr) details.y1 = content.y0 + std::max(content.height() * 0.4, 120.0);
  f.memory.commit_details = details;
  const CommitInfo& commit = commits[f.app.selected_commit()];
  auto hits =
      draw_commit_detail(f.scene, f.text, f.theme, details,
                         {commit, changes.get(), f.app.selected_commit_file(),
                          f.app.details_scroll(), f.memory.message_in_full_for == commit.id});
  f.memory.commit_file_rows = std::move(hits.file_rows);
  // Buttons are stored clipped to the details area, so parts scrolled outside it are not recorded.
  if (hits.tag_button) f.memory.tag_button = hits.tag_button->intersect(details);
  if (hits.rebase_button) f.memory.rebase_button = hits.rebase_button->intersect(details);
  if (hits.show_message_button) {
    f.memory.show_message_button = hits.show_message_button->intersect(details);
  }
  scrolling::drawn(f.app, f.scene, f.theme, ScrollRegion::CommitDetails, details,
                   hits.content_height);
  // The details shrink for the diff: the chosen file's row stays in view.
  const auto chosen = f.app.selected_commit_file();
  // After the details shrink, the chosen file's row is scrolled back into view on reveal frames.
  if (f.reveal && chosen && *chosen < f.memory.commit_file_rows.size()) {
    const Rect& row = f.memory.commit_file_rows[*chosen];
    scrolling::reveal(f.app, ScrollRegion::CommitDetails, row.y0, row.y1);
  }
  if (file == nullptr) return;
  const Rect below{content.x0, details.y1, content.x1, content.y1};
  const Rect view = draw_commit_file_header(f.scene, f.text, f.theme, below, *file, **changes);
  f.memory.commit_diff_view = view;
  // Used when no diff was found for the file; the scroll height reported below is then 0.
  const DiffModel empty;
  const auto& settings = f.app.view_settings();
  // The staged flag is set and the untracked flag cleared; read_only is set below. Hunk controls
  // returned by the view are not kept for commit diffs.
  DiffViewInput input{model != nullptr ? *model : empty,
                      true,
                      std::nullopt,
                      std::nullopt,
                      settings.diff_layout == DiffLayout::Split,
                      settings.syntax_highlight,
                      f.app.commit_diff_scroll(),
                      false};
  input.show_whitespace = settings.show_whitespace;
  input.read_only = true;
  draw_diff_view(f.scene, f.text, f.theme, view, input);
  scrolling::drawn(f.app, f.scene, f.theme, ScrollRegion::CommitDiff, view,
                   model != nullptr
                       ? diff_content_height(*model, settings.diff_layout == DiffLayout::Split)
                       : 0);
}

void draw_branch_creation_row(Frame& f, const window_geometry::BranchCreation& row) {
  auto& input = f.app.branch_input();
  input.draw(f.scene, f.text, f.theme, row.field);
  f.memory.branch_input = row.field;
  // The Branch button looks enabled only when the trimmed name is not empty.
  const bool enabled = !trim_unicode(input.text()).empty();
  f.scene.fill_rounded_rect(row.button, 6,
                            enabled ? f.theme.accent : panel::raised_surface(f.theme));
  panel::draw_centred(f.scene, f.text, "Branch", 12,
                      enabled ? Color::white() : f.theme.secondary_text, row.button.x0,
                      row.button.x1, row.button.y0 + 6);
  f.memory.branch_button = row.button;
}

void draw_branches_content(Frame& f, const Rect& content) {
  BranchesPanelInput input{f.app.snapshot(), f.app.hovered_remote_button(), {}, false};
  const PendingConfirmation& armed = f.app.pending_confirmation();
  // Both delete kinds arm the same branch; armed_unmerged tells them apart.
  if (armed.kind == PendingConfirmation::Kind::DeleteBranch ||
      armed.kind == PendingConfirmation::Kind::DeleteUnmergedBranch) {
    input.armed_delete = armed.branch;
    input.armed_unmerged = armed.kind == PendingConfirmation::Kind::DeleteUnmergedBranch;
  }
  if (armed.kind == PendingConfirmation::Kind::DropStash) input.armed_drop = armed.stash;
  if (armed.kind == PendingConfirmation::Kind::DeleteTag) input.armed_tag_delete = armed.tag;
  const auto creation = window_geometry::branch_creation(content);
  // The creation row and its band are laid out only when the app has a repository path.
  const bool creating = f.app.repository_path().has_value();
  if (creating) {
    input.label_end = creation.label_end;
    input.band = creation.band;
  }
  input.card_scroll = f.memory.card_scroll;
  // draw_branches_panel fills these four scroll areas through the pointer. They are then reported
  // in REGIONS order: branches, tags, stashes, remotes.
  std::array<ScrollArea, 4> cards;
  input.cards = &cards;
  f.memory.branches_controls = draw_branches_panel(f.scene, f.text, f.theme, content, input);
  constexpr std::array<ScrollRegion, 4> REGIONS = {
      ScrollRegion::BranchesCard, ScrollRegion::TagsCard, ScrollRegion::StashesCard,
      ScrollRegion::RemotesCard};
  for (std::size_t i = 0; i < cards.size(); ++i) {
    scrolling::drawn(f.app, f.scene, f.theme, REGIONS[i], cards[i].viewport,
                     cards[i].content_height);
  }
  // Drawn after the panel, so the field and button sit on top of the band the panel reserved.
  if (creating) draw_branch_creation_row(f, creation);
}

// The repositories opened last, under the path field; a missing one is marked and inert.
void draw_recent_repositories(Frame& f, double x0, double x1, double y) {
  // Nothing is drawn, not even the heading, when no recent repositories are returned.
  const auto recent = recent_repositories_on_disk(f.app.recent_repositories());
  if (recent.empty()) return;
  f.text.draw_text(f.scene, "Recent repositories", 12, f.theme.secondary_text, {x0, y});
  y += 22;
  constexpr double ROW = 28;
  for (const auto& repository : recent) {
    // Rows stop as soon as the next one would pass the window's bottom edge.
    if (y + ROW > f.window.y1) break;
    const Rect row{x0, y, x1, y + ROW};
    // The hover highlight is shown only for repositories that are present.
    if (!repository.missing && row.contains(f.memory.pointer)) {
      f.scene.fill_rounded_rect(row, 6, panel::raised_surface(f.theme));
    }
    double available = row.width() - 20;
    // "(missing)" is right-aligned 10 in from the row's end, and the path's width shrinks by its
    // width plus 10.
    if (repository.missing) {
      const double mark = f.text.measure("(missing)", 12);
      f.text.draw_text(f.scene, "(missing)", 12, f.theme.status_deleted,
                       {row.x1 - 10 - mark, y + 6});
      available -= mark + 10;
    }
    f.text.draw_text(f.scene, repository.root, 13,
                     repository.missing ? f.theme.disabled_text : f.theme.primary_text,
                     {row.x0 + 10, y + 5}, std::max(0.0, available));
    // Each drawn row is recorded with its root and missing flag; rows cut off by the window edge
    // are not recorded.
    f.memory.recent_rows.push_back({row, repository.root, repository.missing});
    y += ROW;
  }
}

void draw_empty_state(Frame& f) {
  const Rect& w = f.window;
  // The card is centred and is the window width minus 48, capped at 520; an 800-wide window gives
  // 520, starting 260 left of the centre.
  const double card = std::min(w.width() - 48, 520.0);
  const double x = (w.x0 + w.x1) / 2 - card / 2;
  // The glyph box starts at 30% of the height but no higher than 80 below the top.
  double y = w.y0 + std::max(0.3 * w.height(), 80.0);
  const Rect glyph_box{(w.x0 + w.x1) / 2 - 22, y, (w.x0 + w.x1) / 2 + 22, y + 44};
  f.scene.fill_rounded_rect(glyph_box, 12, panel::raised_surface(f.theme));
  panel::draw_centred(f.scene, f.text, "\u2442", 24, f.theme.accent, glyph_box.x0, glyph_box.x1,
                      y + 22 - f.text.line_height(24) / 2);
  y += 64;
  panel::draw_centred(f.scene, f.text, "No repository open", 20, f.theme.primary_text, x, x + card,
                      y);
  y += 30;
  f.text.draw_text_wrapped(
      f.scene, "Open a git repository to view its changes, history and branches.", 13,
      f.theme.secondary_text, {x, y}, card, varo_ui::kWeightRegular, varo_ui::TextAlign::Center);
  y += 40;
  // The field takes the card width minus 102, and the 92-wide Open button sits after a 10 gap.
  const Rect field{x, y, x + card - 102, y + 40};
  auto& input = f.app.path_input();
  input.draw(f.scene, f.text, f.theme, field);
  f.memory.path_input = field;
  const Rect button{x + card - 92, y, x + card, y + 40};
  // The Open button looks enabled only when the trimmed path text is not empty.
  const bool enabled = !trim_unicode(input.text()).empty();
  f.scene.fill_rounded_rect(button, 8, enabled ? f.theme.accent : panel::raised_surface(f.theme));
  panel::draw_centred(f.scene, f.text, "Open", 14, enabled ? Color::white() : f.theme.disabled_text,
                      button.x0, button.x1, y + 20 - f.text.line_height(14) / 2);
  f.memory.open_button = button;
  y += 56;
  if (const auto& message = f.app.status_message()) {
    f.text.draw_text_wrapped(f.scene, *message, 12.5, f.theme.status_deleted, {x, y}, card,
                             varo_ui::kWeightRegular, varo_ui::TextAlign::Center);
    // y moves past the wrapped message plus 12, so the recent list starts below it.
    y += f.text.measure_wrapped(*message, 12.5, 0, card) + 12;
  }
  draw_recent_repositories(f, x, x + card, y);
}

}  // namespace

void draw(GitClientApp& app, varo_ui::Scene& scene, varo_ui::TextRenderer& text,
          const varo_ui::Theme& theme) {
  WindowMemory& memory = app.window_memory();
  // The frame's memory is reset and scrolling advanced before any helper reports regions or writes
  // rectangles.
  memory.clear_frame();
  scrolling::advance(app);
  // Wheel scrolling uses the line height of 13-size text.
  memory.wheel_line_height = text.line_height(13);
  const Rect window = app.window();
  memory.window = window;
  Frame f{app,
          memory,
          scene,
          text,
          theme,
          window,
          window_geometry::width_class(window.width()),
          std::exchange(memory.reveal_selection, false)};
  scene.fill_rect(window, theme.panel_surface);
  // No repository: only the empty state is drawn, with no header or panes.
  if (app.no_repository()) {
    memory.empty_state = true;
    draw_empty_state(f);
    return;
  }
  const double header_height = window_geometry::header_height(f.width_class);
  // The first frame while the repository loads: its name and the loading state only. The rest
  // opens fonts and shapes text for the first time (tens of milliseconds); it follows in the
  // next frame instead of delaying the window's appearance.
  if (memory.drawn == WindowMemory::Drawn::Nothing && app.loading()) {
    // The title block here runs to 20 from the right edge, since no tabs or view controls are
    // drawn.
    draw_title_block(f, draw_header_strip(f, header_height), window.x1 - 20);
    memory.drawn = WindowMemory::Drawn::Title;
    return;
  }
  // Every later frame draws the whole window, even while loading continues.
  memory.drawn = WindowMemory::Drawn::Whole;
  draw_header(f, header_height);

  Rect content{window.x0, window.y0 + header_height, window.x1, window.y1};
  // The banner for a merge, rebase or other operation pushes the content down to its bottom edge.
  if (app.snapshot().in_progress != OperationInProgress::None) {
    const auto banner =
        draw_operation_banner(scene, text, theme, content, app.snapshot().in_progress,
                              app.pending_confirmation() == PendingConfirmation::abort_merge(),
                              {app.snapshot().rebase_position, app.snapshot().rebase_editing});
    memory.operation_banner = banner.banner;
    memory.abort_merge_button = banner.abort_button;
    memory.continue_button = banner.continue_button;
    memory.skip_button = banner.skip_button;
    content.y0 = banner.banner.y1;
  }
  const auto& flap = app.flap();
  // The pane layout depends on the screen and the flap's reveal and slide state.
  const auto geometry =
      window_geometry::pane_geometry(app.screen(), content, flap.reveal(), flap.slide());
  memory.pane_overlay = geometry.overlay;
  memory.pane_drawn = geometry.drawn;
  memory.pane = geometry.pane;
  memory.content = geometry.content;

  // Branches has no side pane, so it returns straight after its content.
  switch (app.screen()) {
    case Screen::Changes:
      draw_changes_content(f, geometry.content);
      break;
    case Screen::History:
      draw_history_content(f, geometry.content);
      break;
    case Screen::Branches:
      draw_branches_content(f, geometry.content);
      return;
  }
  // The pane is skipped when hidden; as an overlay, the whole window is shaded beneath it first.
  if (!geometry.drawn) return;
  if (geometry.overlay) {
    scene.fill_rect(window, Color::black().with_alpha(geometry.shade_opacity));
  }
  // The clip confines the pane while it slides in, so its contents do not spill over the content
  // area.
  scene.push_clip(geometry.pane);
  if (app.screen() == Screen::Changes) {
    draw_changes_pane(f, geometry.pane);
  } else {
    draw_history_pane(f, geometry.pane);
  }
  scene.pop_clip();
}

}  // namespace git_client::main_window
