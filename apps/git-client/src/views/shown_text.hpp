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

// A message shown as wrapped prose is laid out up to about this many bytes; past it the reader
// asks for the whole message, which is then drawn line by line, only where visible.
inline constexpr std::size_t kShownMessageBytes = 16 * 1024;

// The start of a long multi-line text as wrapped prose shows it: each line cut to its shown
// prefix with "…", and whole lines only up to kShownMessageBytes. `cut` says whether anything of
// the text was left out.
struct ShownExcerpt {
  std::string text;
  bool cut = false;
};
ShownExcerpt shown_excerpt(std::string_view text);

}  // namespace git_client
