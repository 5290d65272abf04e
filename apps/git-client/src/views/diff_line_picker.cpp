/*
 * Keeps one flag per diff line for the picked lines, plus the anchor of the last press and the
 * picks that a range adds to. press sets the anchor and that base. extend, reached through Shift
 * presses and drags, rebuilds the picks as the base plus every change line between the anchor and
 * the pointer. follow clears everything once a different diff is shown, and lines_of_hunk turns
 * one hunk's picks into ranges of line numbers.
 */
#include "views/diff_line_picker.hpp"

#include <algorithm>

namespace git_client {
namespace {

bool is_change(const DiffModel& model, std::size_t index) {
  if (index >= model.lines.size()) return false;
  const DiffLineKind kind = model.lines[index].kind;
  return kind == DiffLineKind::Added || kind == DiffLineKind::Removed;
}

// What tells one drawn diff from another: its file, its side and its hunks as read.
std::string shown_diff(const DiffModel& model, bool staged) {
  // The key combines side, path and line count with each hunk's digest, or that hunk's first line
  // text when the digest is empty.
  std::string key = staged ? "staged:" : "unstaged:";
  key += model.path;
  key += '\n' + std::to_string(model.lines.size());
  for (const DiffHunk& hunk : model.hunks) {
    key += '\n';
    key += hunk.digest.empty() && hunk.line_start < model.lines.size()
               ? model.lines[hunk.line_start].text
               : hunk.digest;
  }
  return key;
}

}  // namespace

void DiffLinePicker::follow(const DiffModel& model, bool staged) {
  std::string shown = shown_diff(model, staged);
  if (shown == shown_) return;
  shown_ = std::move(shown);
  clear();
}

void DiffLinePicker::clear() {
  picked_.clear();
  before_range_.clear();
  anchor_.reset();
}

bool DiffLinePicker::press(const DiffModel& model, std::size_t index, bool shift, bool ctrl) {
  const bool change = is_change(model, index);
  // With an anchor, Shift extends even from a line that is no change.
  if (shift && anchor_) {
    extend(model, index);
    return true;
  }
  if (!change) {
    const bool had = any();
    if (!ctrl) clear();
    // Only a plain press that cleared existing picks reports a change; a Ctrl press on such a line
    // keeps the picks and returns false.
    return had && !ctrl;
  }
  // Resized, and reset, whenever the model's line count no longer matches.
  if (picked_.size() != model.lines.size()) picked_.assign(model.lines.size(), false);
  if (ctrl) {
    picked_[index] = !picked_[index];
  } else {
    std::fill(picked_.begin(), picked_.end(), false);
    picked_[index] = true;
  }
  // The base a later range adds to: with Ctrl, the picks as they now are; without, nothing,
  // because the range re-adds the anchor line itself.
  before_range_ = picked_;
  if (!ctrl) before_range_[index] = false;
  anchor_ = index;
  // Ctrl can unpick the last line; emptying the vector keeps any() true only while something is
  // picked.
  if (std::none_of(picked_.begin(), picked_.end(), [](bool p) { return p; })) picked_.clear();
  return true;
}

void DiffLinePicker::drag_to(const DiffModel& model, std::size_t index) {
  if (anchor_) extend(model, index);
}

void DiffLinePicker::extend(const DiffModel& model, std::size_t index) {
  const std::size_t count = model.lines.size();
  // An anchor past the end (the model shrank) leaves the picks as they are.
  if (count == 0 || !anchor_ || *anchor_ >= count) return;
  index = std::min(index, count - 1);
  picked_ = before_range_.size() == count ? before_range_ : std::vector<bool>(count, false);
  const auto [low, high] = std::minmax(*anchor_, index);
  // For example, anchor 3 dragged to 7 picks the change lines among 3 to 7; dragging back to 5
  // drops 6 and 7, since the picks restart from the base.
  for (std::size_t i = low; i <= high; ++i) {
    if (is_change(model, i)) picked_[i] = true;
  }
}

bool DiffLinePicker::picked(std::size_t index) const {
  return index < picked_.size() && picked_[index];
}

bool DiffLinePicker::any_in_hunk(const DiffModel& model, std::size_t hunk) const {
  if (hunk >= model.hunks.size()) return false;
  const DiffHunk& h = model.hunks[hunk];
  for (std::size_t i = h.line_start; i < h.line_end && i < picked_.size(); ++i) {
    if (picked_[i]) return true;
  }
  return false;
}

std::optional<LineSelection> DiffLinePicker::lines_of_hunk(const DiffModel& model,
                                                           std::size_t hunk) const {
  if (!any_in_hunk(model, hunk)) return std::nullopt;
  const DiffHunk& h = model.hunks[hunk];
  LineSelection selection;
  for (std::size_t i = h.line_start; i < h.line_end && i < picked_.size(); ++i) {
    if (!picked_[i]) continue;
    const DiffLine& line = model.lines[i];
    const bool added = line.kind == DiffLineKind::Added;
    const auto number = added ? line.new_line : line.old_line;
    // A picked line with no number on its own side is left out.
    if (!number) continue;
    const LineSide side = added ? LineSide::New : LineSide::Old;
    // Runs of neighbours on one side make one range.
    if (!selection.ranges.empty() && selection.ranges.back().side == side &&
        selection.ranges.back().last + 1 == *number) {
      selection.ranges.back().last = *number;
    } else {
      selection.ranges.push_back({*number, *number, side});
    }
  }
  return selection;
}

}  // namespace git_client
