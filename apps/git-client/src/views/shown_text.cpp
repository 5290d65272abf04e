/*
 * Shortens text for display by counting UTF-8 characters and never cutting inside a multi-byte
 * sequence. `shown_prefix` finds the cut point, `shown_text` adds an ellipsis to a cut line, and
 * `shown_excerpt` applies that to each line while capping the total bytes.
 */
#include "views/shown_text.hpp"

#include <algorithm>

namespace git_client {
namespace {

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The bytes a sequence starting with `lead` claims (1 for anything that is no multi-byte lead).
std::size_t sequence_length(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  if (byte >= 0xF0) return 4;
  if (byte >= 0xE0) return 3;
  if (byte >= 0xC0) return 2;
  return 1;
}

}  // namespace

ShownPrefix shown_prefix(std::string_view text) {
  // Four bytes per character bounds the scan even for input full of stray continuation bytes.
  constexpr std::size_t kByteBudget = kShownCharacters * 4;
  std::size_t characters = 0;
  std::size_t at = 0;
  for (; at < text.size() && at < kByteBudget; ++at) {
    // Only lead bytes count, so the loop stops with `at` on the lead byte of the first character
    // over the limit.
    if (!is_continuation_byte(text[at]) && ++characters > kShownCharacters) break;
  }
  if (at == text.size()) return {text, false};
  // The byte budget may run out inside a character: then that character is left out whole.
  for (std::size_t lead = at; lead > 0 && at - lead < 3;) {
    --lead;
    if (is_continuation_byte(text[lead])) continue;
    // Example: a 3-byte lead two bytes before `at` claims more than the 2 bytes that fit, so the
    // cut moves back to that lead.
    if (sequence_length(text[lead]) > at - lead) at = lead;
    break;
  }
  return {text.substr(0, at), true};
}

std::string_view shown_text(std::string_view text, std::string& storage) {
  const ShownPrefix prefix = shown_prefix(text);
  // An uncut line returns the input itself; a cut one points into `storage` and stays valid only
  // until `storage` changes.
  if (!prefix.cut) return text;
  storage.assign(prefix.text);
  storage += "\u2026";
  return storage;
}

ShownExcerpt shown_excerpt(std::string_view text) {
  ShownExcerpt excerpt;
  std::string storage;
  for (std::size_t at = 0;;) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = shown_text(text.substr(at, end - at), storage);
    if (at > 0) {
      // The first line is always kept; each later line is added whole only if it and its newline
      // fit in `kShownMessageBytes`.
      if (excerpt.text.size() + 1 + line.size() > kShownMessageBytes) {
        excerpt.cut = true;
        break;
      }
      excerpt.text += '\n';
    }
    excerpt.text.append(line);
    // The excerpt also counts as cut when any single line was shortened.
    excerpt.cut |= line.size() != end - at;
    if (end == text.size()) break;
    at = end + 1;
  }
  return excerpt;
}

}  // namespace git_client
