#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace git_client {

// The value is the colour role the diff view draws a token in.
enum class TokenKind : uint8_t {
  Plain = 0,
  Keyword = 1,
  String = 2,
  Comment = 3,
  Number = 4,
  Type = 5,
  Punctuation = 6,
};

struct Token {
  std::string text;
  TokenKind kind;
  bool operator==(const Token&) const = default;
};

// One of "rust", "toml", "markdown", "json", "js", "python", "c", "shell", "yaml", "text",
// chosen by the exact (case-sensitive) extension of the path.
std::string language_for_path(std::string_view path);

// Tokens start only within this many bytes of a line; the rest of a longer line is one Plain
// token, so the cost of a line stays bounded whatever its length.
inline constexpr size_t kTokenizedBytes = 16384;

// Cuts one line into tokens whose texts, concatenated, equal the line. No state carries over
// from one line to the next; bytes that are not valid UTF-8 end up in Plain tokens.
std::vector<Token> tokenize(std::string_view line, std::string_view language);

}  // namespace git_client
