/*
 * Draws the changes panel: a scrolling list of changed files by area, above a commit area with the
 * identity, message field, commit options and Commit button. PanelDrawer walks Staged, Unstaged
 * and Untracked in turn, advancing a y cursor. In each area it draws a Conflicts group first when
 * there are conflicted files, then the rest. Every row that passes the path filter gets Toggle and
 * Open controls cut to the list area, but only rows inside it are painted. The result carries the
 * controls, the list's area and total height, and the selected row's rectangle. Free helpers
 * supply area lists, labels, the summary's character count and the commit message built from the
 * text box.
 */
#include "views/changes_panel.hpp"

#include <algorithm>

#include <fmt/core.h>

#include <algorithm>

#include "common/text.hpp"
#include "common/text_search.hpp"
#include "varo_ui/avatar.hpp"
#include "views/panel_drawing.hpp"
#include "views/shown_text.hpp"

namespace git_client {
namespace {

using varo_ui::Rect;

// Used for both measuring and drawing, so the button's width matches its label.
constexpr const char* MARK_RESOLVED = "Mark resolved";
// The order in which the areas are listed from top to bottom.
constexpr ChangeArea AREAS[] = {ChangeArea::Staged, ChangeArea::Unstaged, ChangeArea::Untracked};

// Untracked, and any value outside the listed cases, falls through to "Untracked Files".
const char* section_title(ChangeArea area) {
  switch (area) {
    case ChangeArea::Staged:
      return "Staged Changes";
    case ChangeArea::Unstaged:
      return "Unstaged Changes";
    case ChangeArea::Untracked:
      break;
  }
  return "Untracked Files";
}

// Shared state for one panel draw: the drawing targets, the list area that clips each control, the
// controls gathered so far and the selected row's rectangle if that row was reached.
struct PanelDrawer {
  varo_ui::Scene& scene;
  varo_ui::TextRenderer& text;
  const varo_ui::Theme& theme;
  const Rect& panel;
  const Rect list_area;
  const ChangesPanelInput& input;
  std::vector<ChangesControl> controls;
  std::optional<Rect> selected_row;

  void add(ChangesControlKind kind, ChangeArea area, std::size_t index, const Rect& rect) {
    // Rows scrolled out of the list keep a control, but its rectangle is cut to empty; nothing is
    // removed here.
    controls.push_back({kind, area, index, rect.intersect(list_area)});
  }

  // Conflicted files are listed among the staged ones; they get a section of their own above
  // them, shown only while there are any.
  double section(ChangeArea area, double y) {
    // Applies to every area, not only Staged, and keeps each file's index into its area's list.
    const auto& files = change_list(input.snapshot, area);
    std::vector<std::size_t> conflicted;
    std::vector<std::size_t> others;
    for (std::size_t i = 0; i < files.size(); ++i) {
      (files[i].kind == ChangeKind::Conflicted ? conflicted : others).push_back(i);
    }
    // The Conflicts group offers no Stage all button.
    if (!conflicted.empty()) y = group("Conflicts", area, conflicted, false, y);
    return group(section_title(area), area, others, true, y);
  }

  // Draws a 30-high header with the title, a count badge and an optional Stage all or Unstage all
  // action, then the rows. It returns the y below the group.
  double group(const char* title, ChangeArea area, const std::vector<std::size_t>& indices,
               bool offer_all, double y) {
    const auto& files = change_list(input.snapshot, area);
    const double x0 = panel.x0;
    const double x1 = panel.x1;
    text.draw_text_weighted(scene, title, 12, theme.secondary_text, {x0 + 14, y + 8}, std::nullopt,
                            varo_ui::kWeightSemibold);
    const double title_width = text.measure_weighted(title, 12, varo_ui::kWeightSemibold);
    // The badge counts all indices in the group, including ones the path filter hides; while
    // loading it shows an ellipsis.
    panel::draw_badge(scene, text, input.loading ? "\u2026" : std::to_string(indices.size()),
                      {x0 + 14 + title_width + 8, y + 6}, 16, panel::raised_surface(theme),
                      theme.primary_text);
    if (!indices.empty() && offer_all) {
      const bool staged = area == ChangeArea::Staged;
      const char* label = staged ? "Unstage all" : "Stage all";
      const double width = text.measure_weighted(label, 11, varo_ui::kWeightMedium);
      text.draw_text_weighted(scene, label, 11, theme.accent, {x1 - width - 14, y + 9},
                              std::nullopt, varo_ui::kWeightMedium);
      add(staged ? ChangesControlKind::UnstageAll : ChangesControlKind::StageAll, area, 0,
          {x1 - width - 18, y, x1, y + 30});
    }
    y += 30;
    // An empty group shows a placeholder row 22 high. A group whose files are all filtered out
    // shows no placeholder and ends 8 below its header.
    if (indices.empty()) {
      text.draw_text(scene, input.loading ? "Loading\u2026" : "\u2014 nothing here \u2014", 12,
                     theme.secondary_text, {x0 + 20, y + 2});
      return y + 22;
    }
    for (const std::size_t i : indices) {
      if (!contains_ignoring_case(files[i].path, input.path_filter)) continue;
      file_row(area, i, files[i], y);
      y += CHANGES_ROW_HEIGHT;
    }
    return y + 8;
  }

  // Draws one file row when it overlaps the list, and always registers its Toggle and Open
  // controls.
  void file_row(ChangeArea area, std::size_t index, const ChangedFile& file, double y) {
    const double x0 = panel.x0;
    const double x1 = panel.x1;
    // A conflicted file is staged by "Mark resolved"; any other by the +/− toggle.
    const bool conflicted = file.kind == ChangeKind::Conflicted;
    // The "Mark resolved" button fits its label plus 14; the +/− toggle is a fixed 20 wide.
    const double button_width = conflicted ? text.measure(MARK_RESOLVED, 11) + 14 : 20;
    const Rect button{x1 - 8 - button_width, y + 4, x1 - 8, y + 26};
    const bool shown = y + CHANGES_ROW_HEIGHT > list_area.y0 && y < list_area.y1;
    // Recorded even when the row is off-screen, so the selection's position is reported either
    // way.
    if (input.selection && input.selection->area == area && input.selection->index == index) {
      selected_row = Rect{x0, y, x1, y + CHANGES_ROW_HEIGHT};
    }
    if (shown) {
      const bool selected =
          input.selection && input.selection->area == area && input.selection->index == index;
      if (selected) {
        scene.fill_rect({x0, y, x1, y + CHANGES_ROW_HEIGHT}, panel::raised_surface(theme));
        scene.fill_rect({x0, y, x0 + 3, y + CHANGES_ROW_HEIGHT}, theme.accent);
      }
      text.draw_text_styled(scene, change_kind_badge(file.kind), 12,
                            panel::change_kind_colour(theme, file.kind), {x0 + 14, y + 8});
      // Splits at the last slash: "src/app/main.cpp" gives the name "main.cpp" and the directory
      // "src/app"; a path without a slash has no directory.
      const auto slash = file.path.rfind('/');
      const std::string_view path(file.path);
      const std::string_view name = slash == std::string::npos ? path : path.substr(slash + 1);
      const std::string_view directory =
          slash == std::string::npos ? std::string_view() : path.substr(0, slash);
      double name_width = 0;
      if (file.old_path) {
        // A rename shows both names in full, the old one first.
        std::string both_storage;
        const std::string both = rename_label(file);
        const std::string_view shown_both = shown_text(both, both_storage);
        panel::draw_fitted(scene, text, shown_both, 12.5, theme.primary_text, {x0 + 32, y + 7},
                           x1 - x0 - 130, varo_ui::kWeightMedium);
        // Capped at the fitted width so the second-line text starts where the drawn label ends.
        name_width = std::min(text.measure_weighted(shown_both, 12.5, varo_ui::kWeightMedium),
                              x1 - x0 - 130);
      } else {
        std::string name_storage;
        const std::string_view shown_name = shown_text(name, name_storage);
        text.draw_text_weighted(scene, shown_name, 12.5, theme.primary_text, {x0 + 32, y + 7},
                                std::nullopt, varo_ui::kWeightMedium);
        name_width = text.measure_weighted(shown_name, 12.5, varo_ui::kWeightMedium);
        std::string directory_storage;
        // The directory gets what is left of the width minus 130 once the name is drawn.
        panel::draw_fitted(scene, text, shown_text(directory, directory_storage), 11,
                           theme.secondary_text, {x0 + 36 + name_width, y + 8},
                           (x1 - x0 - 130) - name_width);
      }
      if (conflicted && file.conflict != ConflictKind::None) {
        // What each side did, as `git status` says it: "deleted by them", "both modified".
        const std::string kind = std::string(conflict_kind_text(file.conflict)) +
                                 (file.binary_conflict ? ", binary" : "");
        // The conflict text goes on the second line, under the end of the name, and stops 6 before
        // the button.
        const double kind_x = x0 + 36 + name_width;
        panel::draw_fitted(scene, text, kind, 11, theme.status_deleted, {kind_x, y + 18},
                           std::max(button.x0 - 6 - kind_x, 1.0));
      } else if (file.additions != 0 || file.deletions != 0) {
        text.draw_text_styled(scene, fmt::format("+{} -{}", file.additions, file.deletions), 11,
                              theme.secondary_text, {x0 + 36 + name_width, y + 18});
      }
      // Arming is matched on the path's bytes, and only conflicted files can be armed.
      const bool armed = conflicted && input.armed_mark_resolved == file.path_bytes();
      scene.fill_rounded_rect(button, 4,
                              armed ? theme.status_deleted : panel::raised_surface(theme));
      if (conflicted) {
        text.draw_text(scene, MARK_RESOLVED, 11,
                       armed ? varo_ui::Color::white() : theme.status_added,
                       {button.x0 + 7, y + 8});
      }
      // A conflicted file in the Staged list still offers to be staged rather than unstaged.
      const bool staged = area == ChangeArea::Staged && !conflicted;
      const char* glyph = staged ? "\u2212" : "+";
      const double glyph_width = text.measure_styled(glyph, 14);
      if (!conflicted) {
        text.draw_text_styled(scene, glyph, 14, staged ? theme.status_deleted : theme.status_added,
                              {(button.x0 + button.x1) / 2 - glyph_width / 2, y + 5});
      }
    }
    // Registered for every filtered row, even off-screen ones, so control indices follow the list.
    add(ChangesControlKind::Toggle, area, index, button);
    add(ChangesControlKind::Open, area, index, {x0, y, button.x0 - 2, y + CHANGES_ROW_HEIGHT});
  }
};

}  // namespace

const std::vector<ChangedFile>& change_list(const RepoSnapshot& snapshot, ChangeArea area) {
  switch (area) {
    case ChangeArea::Staged:
      return snapshot.staged;
    case ChangeArea::Unstaged:
      return snapshot.unstaged;
    case ChangeArea::Untracked:
      break;
  }
  return snapshot.untracked;
}

std::string rename_label(const ChangedFile& file) {
  if (!file.old_path) return file.path;
  return *file.old_path + " \u2192 " + file.path;
}

const char* change_area_title(ChangeArea area) {
  switch (area) {
    case ChangeArea::Staged:
      return "Staged";
    case ChangeArea::Unstaged:
      return "Unstaged";
    case ChangeArea::Untracked:
      break;
  }
  return "Untracked";
}

// The commit area grows by however much the message exceeds its minimum height, plus the hook
// output's height.
double commit_area_height(double message_height, double hook_output_height) {
  return COMMIT_AREA_HEIGHT + std::max(0.0, message_height - MESSAGE_FIELD_MIN_HEIGHT) +
         hook_output_height;
}

std::size_t summary_length(std::string_view message) {
  // Only the first line counts; without a newline, `find` returns npos and the whole message is
  // taken.
  const std::string_view summary = message.substr(0, message.find('\n'));
  // Characters, not bytes: continuation bytes of UTF-8 do not count.
  return static_cast<std::size_t>(std::count_if(summary.begin(), summary.end(), [](char c) {
    // A byte of the form 10xxxxxx is a UTF-8 continuation byte, so "héllo" counts 5 although it is
    // 6 bytes.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string commit_message_from_box(std::string_view text) {
  const std::size_t newline = text.find('\n');
  if (newline == std::string_view::npos) return std::string(text);
  const std::string_view rest = text.substr(newline + 1);
  // The text is kept as typed when it has one line or its second line is blank. Otherwise a blank
  // line is inserted after the summary: "Fix\nbody" becomes "Fix\n\nbody".
  if (is_blank(rest.substr(0, rest.find('\n')))) return std::string(text);
  std::string message(text.substr(0, newline + 1));
  message += '\n';
  message += rest;
  return message;
}

std::string commit_button_label(std::size_t staged, bool amend) {
  if (amend) return "Amend last commit";
  if (staged == 0) return "Commit";
  // 1 gives "Commit 1 file" and 3 gives "Commit 3 files".
  return fmt::format("Commit {} file{}", staged, staged == 1 ? "" : "s");
}

ChangesPanelResult draw_changes_panel(varo_ui::Scene& scene, varo_ui::TextRenderer& text,
                                      const varo_ui::Theme& theme, const varo_ui::Rect& panel,
                                      const ChangesPanelInput& input) {
  const double x0 = panel.x0;
  const double x1 = panel.x1;
  const double y1 = panel.y1;
  scene.fill_rect(panel, theme.sidebar_background);
  scene.vline(x1, panel.y0, panel.y1, theme.separator);

  const double output_height = hook_output_height(input.hook_output);
  const double area_height = commit_area_height(input.message_height, output_height);
  // The file list fills whatever height the commit area leaves.
  const Rect list_area{x0, panel.y0, x1, y1 - area_height};
  PanelDrawer drawer{scene, text, theme, panel, list_area, input, {}, std::nullopt};
  scene.push_clip(list_area);
  double y = panel.y0 - input.scroll;
  // Each section returns the y where the next begins.
  for (ChangeArea area : AREAS) y = drawer.section(area, y);
  scene.pop_clip();

  // Commit area.
  const double top = y1 - area_height;
  scene.fill_rect({x0, top, x1, y1}, theme.panel_surface);
  scene.hline(x0, x1, top, theme.separator);
  const auto& snapshot = input.snapshot;
  // A quiet count of the summary's characters once it is long, on the identity row's right.
  const std::size_t summary = summary_length(input.message);
  double count_width = 0;
  // The count appears only past `SUMMARY_COUNT_FROM` characters and turns to the modified colour
  // past `SUMMARY_WARN_FROM`; its width is taken from the identity text.
  if (summary > SUMMARY_COUNT_FROM) {
    const std::string count = std::to_string(summary);
    count_width = text.measure(count, 11) + 8;
    text.draw_text(scene, count, 11,
                   summary > SUMMARY_WARN_FROM ? theme.status_modified : theme.secondary_text,
                   {x1 - 12 - text.measure(count, 11), top + 18});
  }
  if (!input.loading) {
    varo_ui::Avatar::draw_at(scene, text, {x0 + 12, top + 12}, 22,
                             varo_ui::Avatar::initials_for_name(snapshot.user_name),
                             panel::avatar_colour(theme, snapshot.user_email));
  }
  // While loading, the identity is empty and no avatar is drawn.
  const std::string identity =
      input.loading ? std::string()
      : snapshot.user_name.empty()
          ? std::string("Set git identity")
          : fmt::format("{} <{}>", snapshot.user_name, snapshot.user_email);
  panel::draw_fitted(scene, text, identity, 11.5, theme.secondary_text, {x0 + 42, top + 16},
                     x1 - x0 - 60 - count_width, varo_ui::kWeightMedium);

  ChangesPanelResult result;
  result.list_area = list_area;
  // The height of all sections together, independent of scroll, measured from the unscrolled list
  // top.
  result.list_height = y - (panel.y0 - input.scroll);
  result.selected_row = drawer.selected_row;
  const double options_top = y1 - 52 - COMMIT_OPTIONS_ROW_HEIGHT;
  // The message field runs from below the identity row down to the hook output, which sits just
  // above the options row.
  result.message_field = {x0 + 12, top + 44, x1 - 12, options_top - output_height};
  auto& controls = drawer.controls;
  // The commit area's controls are not cut to the list area.
  controls.push_back({ChangesControlKind::Message, ChangeArea::Staged, 0, result.message_field});
  const auto extras = draw_commit_extras(
      scene, text, theme, {x0 + 12, options_top + 4, x1 - 12, y1 - 52}, input.choices,
      input.hook_output, {x0 + 12, options_top - output_height + 4, x1 - 12, options_top});
  controls.push_back({ChangesControlKind::AmendToggle, ChangeArea::Staged, 0, extras.amend_toggle});
  controls.push_back(
      {ChangesControlKind::SkipHooksToggle, ChangeArea::Staged, 0, extras.skip_hooks_toggle});
  if (extras.hook_output) {
    controls.push_back(
        {ChangesControlKind::HookOutput, ChangeArea::Staged, 0, *extras.hook_output});
  }
  result.hook_output_text = extras.hook_output_text;

  const std::size_t staged = snapshot.files_to_commit();
  // A merge, cherry-pick or revert may conclude with nothing staged beyond HEAD.
  const bool concluding = snapshot.in_progress != OperationInProgress::None;
  // An amend may only change the message.
  const bool enabled =
      (staged >= 1 || concluding || input.choices.amend) && !trim_unicode(input.message).empty();
  const Rect button{x1 - 150, y1 - 42, x1 - 12, y1 - 12};
  scene.fill_rounded_rect(button, 6, enabled ? theme.accent : panel::raised_surface(theme));
  // A given `commit_label` replaces the computed label.
  panel::draw_centred(scene, text,
                      input.commit_label.value_or(commit_button_label(staged, input.choices.amend)),
                      12, enabled ? varo_ui::Color::white() : theme.disabled_text, button.x0,
                      button.x1, button.y0 + 7, varo_ui::kWeightSemibold);
  // A disabled button is drawn but takes no presses.
  if (enabled) controls.push_back({ChangesControlKind::Commit, ChangeArea::Staged, 0, button});
  if (!input.loading) {
    // "on main", or during a rebase "rebasing topic @ 1a2b3c4" as the header says it.
    const std::string where =
        snapshot.head.starts_with("rebasing ") ? snapshot.head : "on " + snapshot.head;
    panel::draw_fitted(scene, text, where, 11.5, theme.secondary_text, {x0 + 12, y1 - 34},
                       button.x0 - 8 - (x0 + 12));
  }

  result.controls = std::move(controls);
  return result;
}

}  // namespace git_client
