#pragma once

#include <functional>
#include <string_view>

namespace varo_actions::log {

// Receives diagnostic events: a fixed event name and a detail text.
using Sink = std::function<void(std::string_view event, std::string_view detail)>;

// Replaces the sink and returns the previous one. The default writes
// "varo: {event}: {detail}" lines to standard error.
Sink set_sink(Sink sink);
void event(std::string_view name, std::string_view detail);

}  // namespace varo_actions::log
