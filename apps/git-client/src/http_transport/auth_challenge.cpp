/*
 * Detects an offer of HTTP Basic authentication in WWW-Authenticate values: each value is cut at
 * unquoted commas, and a piece counts when its first word is "basic" in any letter case and its
 * second word, if present, does not start with "=". In "Bearer realm="a,b", Basic realm=x" the
 * quoted comma does not split, and the second piece matches.
 */
#include "http_transport/auth_challenge.hpp"

namespace git_client::http {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The next white-space-separated word of `text` from `pos`, moving `pos` past it.
std::string_view next_word(std::string_view text, size_t& pos) {
  while (pos < text.size() && is_blank(text[pos])) ++pos;
  size_t start = pos;
  while (pos < text.size() && !is_blank(text[pos])) ++pos;
  return text.substr(start, pos - start);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only ASCII letters are folded, by adding 32, so non-ASCII bytes must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string_view> split_challenge_pieces(std::string_view value) {
  std::vector<std::string_view> pieces;
  bool quoted = false;
  bool escaped = false;
  size_t start = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (escaped) {
      escaped = false;
    } else if (quoted && c == '\\') {
      escaped = true;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      pieces.push_back(value.substr(start, i - start));
      start = i + 1;
    }
  }
  // The text after the last comma is always added, so an empty value yields one empty piece, which
  // never matches.
  pieces.push_back(value.substr(start));
  return pieces;
}

bool offers_basic_auth(std::string_view value) {
  for (std::string_view piece : split_challenge_pieces(value)) {
    size_t pos = 0;
    if (!equals_ignoring_ascii_case(next_word(piece, pos), "basic")) continue;
    std::string_view second = next_word(piece, pos);
    if (!second.starts_with("=")) return true;
  }
  return false;
}

bool any_offers_basic_auth(const std::vector<std::string>& values) {
  for (const auto& v : values) {
    if (offers_basic_auth(v)) return true;
  }
  return false;
}

}  // namespace git_client::http
