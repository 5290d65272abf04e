#pragma once

#include <string>
#include <string_view>

#include "varo_ui/text_renderer.hpp"

namespace git_client {

// `text` cut in the middle to fit `width` ("feature/lo…pipeline"), keeping its start and end,
// which tell names such as branches apart; unchanged when it fits, "…" alone when nothing else
// does.
std::string elide_middle(varo_ui::TextRenderer& text, std::string_view s, double size, int weight,
                         double width);

}  // namespace git_client
