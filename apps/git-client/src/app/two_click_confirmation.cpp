/*
 * Implements the confirmation's state: take_for_press hands out what is armed only for a
 * deliberate press, arm records what the last press or action armed, and pointer_moved disarms
 * once the pointer leaves the armed row.
 */
#include "app/two_click_confirmation.hpp"

#include <algorithm>
#include <utility>

namespace git_client {

PendingConfirmation TwoClickConfirmation::take_for_press(const ConfirmationPress& press) {
  const bool still_pointer = last_press_ && last_press_->position.x == press.position.x &&
                             last_press_->position.y == press.position.y;
  const bool moved_under_still_pointer = still_pointer && last_press_->layout != press.layout;
  // For example, armed by a press at 1000 ms with a 500 ms interval, a press at 1400 ms gives 400
  // < 500, so it does not confirm.
  const bool too_soon =
      armed_by_press_at_ && press.time - *armed_by_press_at_ < press.double_click_interval;
  const bool deliberate = !moved_under_still_pointer && !too_soon && armed_layout_ == press.layout;
  last_press_ = press;
  last_press_may_arm_ = !moved_under_still_pointer;
  acting_by_press_ = true;
  // Pending is cleared whether or not the press is deliberate, so every press disarms.
  PendingConfirmation taken = std::exchange(pending_, PendingConfirmation::none());
  return deliberate ? taken : PendingConfirmation::none();
}

PendingConfirmation TwoClickConfirmation::take() {
  acting_by_press_ = false;
  return std::exchange(pending_, PendingConfirmation::none());
}

void TwoClickConfirmation::arm(PendingConfirmation pending, const ShownLayout& layout,
                               std::optional<varo_ui::Rect> row) {
  if (pending == PendingConfirmation::none()) {
    disarm();
    return;
  }
  // A press over a control that moved under a still pointer may not arm.
  if (acting_by_press_ && !last_press_may_arm_) return;
  // Armed again without a press (a refusal that asks once more) keeps the row it had; a key
  // arms for no row.
  if (row) {
    row_ = row;
  } else if (!acting_by_press_) {
    row_.reset();
  }
  pending_ = std::move(pending);
  armed_layout_ = layout;
  // Arming by key leaves no press time, so the next press is never too soon.
  armed_by_press_at_.reset();
  if (acting_by_press_ && last_press_) armed_by_press_at_ = last_press_->time;
}

void TwoClickConfirmation::pointer_moved(std::optional<varo_ui::Point> position) {
  if (pending_ == PendingConfirmation::none() || !row_) return;
  if (!position || position->y < row_->y0 || position->y >= row_->y1) disarm();
}

}  // namespace git_client
