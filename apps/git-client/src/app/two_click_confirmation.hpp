#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "varo_ui/geometry.hpp"
#include "views/window_state_types.hpp"

namespace git_client {

// What decides which control lies under a pointer that does not move: the state shown, the
// screen, the selection, the window's size and every scroll offset.
struct ShownLayout {
  std::uint64_t state_generation = 0;
  Screen screen = Screen::Changes;
  std::optional<SelectedChange> selected_change;
  std::size_t selected_commit = 0;
  std::optional<std::size_t> selected_commit_file;
  varo_ui::Rect window;
  std::vector<double> scroll_offsets;
  bool operator==(const ShownLayout&) const = default;
};

// A pointer press as the confirmation judges it: when (on the event source's clock), within
// which interval a second press counts as a double click, where, and over what.
struct ConfirmationPress {
  std::chrono::milliseconds time{0};
  std::chrono::milliseconds double_click_interval{0};
  varo_ui::Point position;
  ShownLayout layout;
};

// The one two-click confirmation of the destructive controls. A press takes what it may confirm
// and disarms; the control it lands on then acts, when it is the armed one, or arms itself.
// Only a deliberate second press confirms: one past the double-click interval of the press that
// armed, with the window laid out as it was then, so that neither the rest of a double click nor
// a control that moved under the pointer is taken as consent. A press where the pointer stayed
// put but what lies under it changed neither confirms nor arms.
class TwoClickConfirmation {
 public:
  const PendingConfirmation& pending() const { return pending_; }
  // A pointer press: the confirmation it may give, none when it is not deliberate.
  PendingConfirmation take_for_press(const ConfirmationPress& press);
  // Keys and assistive technology act deliberately: what is armed, whatever the time.
  PendingConfirmation take();
  // Arms `pending` on behalf of the last press or action, in the window laid out as `layout`;
  // none disarms. `row` is the control pressed: the confirmation holds while the pointer stays
  // within its height.
  void arm(PendingConfirmation pending, const ShownLayout& layout,
           std::optional<varo_ui::Rect> row = std::nullopt);
  void disarm() { pending_ = PendingConfirmation::none(); }
  // The pointer moved to `position` (none: it left the window). A confirmation holds until the
  // pointer leaves its row, never on a timer, so that a press aimed at an armed control never
  // lands on what lies under it once it has silently gone.
  void pointer_moved(std::optional<varo_ui::Point> position);

 private:
  PendingConfirmation pending_;
  std::optional<varo_ui::Rect> row_;
  // The press that armed (absent when a key or assistive technology did) and the layout then.
  std::optional<std::chrono::milliseconds> armed_by_press_at_;
  ShownLayout armed_layout_;
  std::optional<ConfirmationPress> last_press_;
  bool last_press_may_arm_ = true;
  bool acting_by_press_ = false;
};

}  // namespace git_client
