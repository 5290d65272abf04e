#pragma once

#include <optional>

namespace varo_ui::detail {

// Xft.dpi from the X resource database of $DISPLAY, if set. Kept apart because Xlib's headers
// define names (Window, Status, None …) that clash with everything else.
std::optional<double> x11_xft_dpi();

}  // namespace varo_ui::detail
