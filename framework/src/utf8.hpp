#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 stepping for carets and eliding; invalid bytes count as one character each.
namespace varo_ui::utf8 {

// Byte offset of the character after the one starting at `pos` (text.size() at the end).
std::size_t next(std::string_view text, std::size_t pos);
// Byte offset of the character before `pos` (0 at the start).
std::size_t prev(std::string_view text, std::size_t pos);
// Decodes the character at `pos`; U+FFFD for an invalid sequence.
char32_t decode(std::string_view text, std::size_t pos);
void append(std::string& out, char32_t c);
bool valid(std::string_view text);

}  // namespace varo_ui::utf8
