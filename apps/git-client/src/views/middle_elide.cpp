/*
 * Shortens a string in the middle to a pixel width, using the renderer's caret stops (byte offset,
 * x position) as character boundaries: the start keeps up to half of the width left after the
 * ellipsis, and the end takes the rest.
 */
#include "views/middle_elide.hpp"

#include <cstddef>

namespace git_client {

std::string elide_middle(varo_ui::TextRenderer& text, std::string_view s, double size, int weight,
                         double width) {
  const auto stops = text.caret_stops(s, size, weight);
  const double total = stops.back().second;
  if (total <= width) return std::string(s);
  constexpr std::string_view ELLIPSIS = "\u2026";
  const double budget = width - text.measure_weighted(ELLIPSIS, size, weight);
  if (budget <= 0) return std::string(ELLIPSIS);
  // The start gets half of what fits, the end the rest; both end on character boundaries.
  std::size_t head = 0;
  while (head + 1 < stops.size() && stops[head + 1].second <= budget / 2) ++head;
  const double left = budget - stops[head].second;
  std::size_t tail = stops.size() - 1;
  while (tail > head && total - stops[tail - 1].second <= left) --tail;
  std::string out(s.substr(0, stops[head].first));
  out += ELLIPSIS;
  out += s.substr(stops[tail].first);
  return out;
}

}  // namespace git_client
