#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace git_client {

// Lines longer than any screen is wide are laid out only this far: Pango shapes all of what it
// is given, and one line of megabytes cost seconds and gigabytes a frame.
inline constexpr std::size_t kShownCharacters = 2000;

// The first kShownCharacters characters of `text` (never more than four bytes each, never a
// split UTF-8 sequence) and whether the text goes on past them.
struct ShownPrefix {
  std::string_view text;
  bool cut = false;
};
ShownPrefix shown_prefix(std::string_view text);

// The text as drawn: itself when short enough, else its shown prefix and "…", kept in `storage`.
std::string_view shown_text(std::string_view text, std::string& storage);

}  // namespace git_client
