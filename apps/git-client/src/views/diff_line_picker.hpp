#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "diff/diff_model.hpp"
#include "diff/line_selection.hpp"

namespace git_client {

// The changed lines picked in the shown diff, by their position in the model's lines. A press
// picks one line, Shift extends from the last line pressed, Ctrl adds or takes away one, and a
// drag extends like Shift. The picks belong to one drawn diff: any other clears them.
class DiffLinePicker {
 public:
  // Keeps the picks only while `model` (of the staged side or not) is the diff they were made in.
  void follow(const DiffModel& model, bool staged);

  // A press on line `index`; a press on a line that is no change clears the picks unless it
  // extends them. Returns whether a line was picked or the picks changed.
  bool press(const DiffModel& model, std::size_t index, bool shift, bool ctrl);
  // The pointer, held down since a press on a line, is over line `index`.
  void drag_to(const DiffModel& model, std::size_t index);
  void clear();

  bool picked(std::size_t index) const;
  bool any() const { return !picked_.empty(); }
  bool any_in_hunk(const DiffModel& model, std::size_t hunk) const;
  // The picked lines of `hunk`, each by the number beside it and the side that number is on.
  std::optional<LineSelection> lines_of_hunk(const DiffModel& model, std::size_t hunk) const;

 private:
  void extend(const DiffModel& model, std::size_t index);

  std::string shown_;
  std::vector<bool> picked_;        // empty while nothing is picked
  std::vector<bool> before_range_;  // the picks a Shift range or drag adds to
  std::optional<std::size_t> anchor_;
};

}  // namespace git_client
