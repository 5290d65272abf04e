#include "diff/highlight.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "diff/unicode_properties.hpp"
#include "unicode/utf8.hpp"

namespace git_client {
namespace {

template <size_t N>
constexpr std::array<std::string_view, N> sorted(std::array<std::string_view, N> words) {
  std::sort(words.begin(), words.end());
  return words;
}

constexpr auto kRustKeywords = sorted(std::to_array<std::string_view>({
    "fn",    "let",   "mut",    "pub",    "use",   "mod",   "struct",   "enum",  "impl",    "trait",
    "for",   "while", "loop",   "if",     "else",  "match", "return",   "self",  "Self",    "crate",
    "super", "as",    "in",     "ref",    "where", "const", "static",   "move",  "async",   "await",
    "dyn",   "type",  "unsafe", "extern", "true",  "false", "continue", "break", "default",
}));

constexpr auto kGeneralKeywords = sorted(std::to_array<std::string_view>({
    "function", "var",    "const", "let",    "return", "if",     "else", "for",    "while",
    "class",    "import", "from",  "export", "def",    "elif",   "try",  "except", "True",
    "False",    "None",   "null",  "true",   "false",  "new",    "this", "public", "private",
    "static",   "void",   "int",   "string", "bool",   "double",
}));

static_assert(kRustKeywords.size() == 39 && kGeneralKeywords.size() == 33);
constexpr size_t kLongestKeyword = 8;

constexpr std::array<bool, 128> kPunctuation = [] {
  std::array<bool, 128> table{};
  for (char c : std::string_view("+-*/%=<>!&|^~?:;,.(){}[]@#"))
    table[static_cast<size_t>(c)] = true;
  return table;
}();

struct LanguageRules {
  std::span<const std::string_view> keywords;
  bool slash_comments;  // "//" opens a comment as well as "#"
};

LanguageRules rules_for(std::string_view language) {
  const bool hash_only =
      language == "python" || language == "shell" || language == "yaml" || language == "toml";
  if (language == "rust") return {kRustKeywords, true};
  return {kGeneralKeywords, !hash_only};
}

constexpr bool is_ascii_letter(char32_t c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
constexpr bool is_ascii_digit(char32_t c) {
  return c >= '0' && c <= '9';
}

bool is_punctuation(char32_t c) {
  return c < 128 && kPunctuation[c];
}

bool is_any_alphanumeric(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c) || is_ascii_digit(c);
  return is_alphanumeric(c);
}

bool starts_comment(std::string_view line, size_t i, const LanguageRules& rules) {
  if (line[i] == '#') return true;
  return rules.slash_comments && line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/';
}

// One past the closing quote: the next same quote not directly after a backslash, or the line's
// end. Quotes and backslashes are ASCII, so a byte search cannot land inside a multi-byte scalar.
size_t string_end(std::string_view line, size_t start) {
  const char quote = line[start];
  size_t from = start + 1;
  while (true) {
    const size_t at = line.find(quote, from);
    if (at == std::string_view::npos) return line.size();
    if (line[at - 1] != '\\') return at + 1;
    from = at + 1;
  }
}

size_t number_end(std::string_view line, size_t start) {
  size_t end = start + 1;
  while (end < line.size()) {
    const auto c = static_cast<unsigned char>(line[end]);
    if (!(is_ascii_digit(c) || is_ascii_letter(c) || c == '_' || c == '.')) break;
    ++end;
  }
  return end;
}

size_t word_end(std::string_view line, size_t after_first) {
  size_t end = after_first;
  while (end < line.size()) {
    const varo_utf8::Decoded next = varo_utf8::decode(line, end);
    if (!(next.value == '_' || is_any_alphanumeric(next.value))) break;
    end += next.length;
  }
  return end;
}

TokenKind word_kind(std::string_view word, char32_t first, const LanguageRules& rules) {
  if (word.size() <= kLongestKeyword &&
      std::binary_search(rules.keywords.begin(), rules.keywords.end(), word)) {
    return TokenKind::Keyword;
  }
  if ((first >= 'A' && first <= 'Z') || (first >= 0xC0 && is_uppercase(first))) {
    return TokenKind::Type;
  }
  return TokenKind::Plain;
}

size_t punctuation_end(std::string_view line, size_t start, const LanguageRules& rules) {
  size_t end = start + 1;
  while (end < line.size() && is_punctuation(static_cast<unsigned char>(line[end])) &&
         !starts_comment(line, end, rules)) {
    ++end;
  }
  return end;
}

bool ends_plain_run(char32_t c) {
  return c == '"' || c == '\'' || c == '_' || is_punctuation(c) || is_any_alphanumeric(c);
}

size_t plain_run_end(std::string_view line, size_t start, size_t first_length) {
  size_t end = start;
  while (end < line.size()) {
    const varo_utf8::Decoded next = varo_utf8::decode(line, end);
    if (ends_plain_run(next.value)) break;
    end += next.length;
  }
  // A character that would end the run at once (a numeral of another script, say) still has
  // to be consumed, or the tokenizer would stand still.
  return end == start ? start + first_length : end;
}

}  // namespace

std::string language_for_path(std::string_view path) {
  const size_t dot = path.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  struct Entry {
    std::string_view extension;
    std::string_view language;
  };
  static constexpr Entry kTable[] = {
      {"rs", "rust"},    {"toml", "toml"}, {"md", "markdown"}, {"markdown", "markdown"},
      {"json", "json"},  {"js", "js"},     {"ts", "js"},       {"jsx", "js"},
      {"tsx", "js"},     {"py", "python"}, {"c", "c"},         {"h", "c"},
      {"cpp", "c"},      {"hpp", "c"},     {"cc", "c"},        {"sh", "shell"},
      {"bash", "shell"}, {"yaml", "yaml"}, {"yml", "yaml"},
  };
  for (const Entry& entry : kTable) {
    if (entry.extension == ext) return std::string(entry.language);
  }
  return "text";
}

std::vector<Token> tokenize(std::string_view line, std::string_view language) {
  std::vector<Token> tokens;
  if (line.empty()) return tokens;
  const LanguageRules rules = rules_for(language);
  tokens.reserve(std::min(line.size(), kTokenizedBytes) / 3 + 1);

  size_t at = 0;
  while (at < line.size()) {
    if (at >= kTokenizedBytes) {
      tokens.push_back(Token{std::string(line.substr(at)), TokenKind::Plain});
      break;
    }
    const auto byte = static_cast<unsigned char>(line[at]);
    size_t end;
    TokenKind kind;
    if (starts_comment(line, at, rules)) {
      end = line.size();
      kind = TokenKind::Comment;
    } else if (byte == '"' || byte == '\'') {
      end = string_end(line, at);
      kind = TokenKind::String;
    } else if (is_ascii_digit(byte)) {
      end = number_end(line, at);
      kind = TokenKind::Number;
    } else {
      const varo_utf8::Decoded first = varo_utf8::decode(line, at);
      if (is_ascii_letter(byte) || byte == '_' || (byte >= 0x80 && is_alphabetic(first.value))) {
        end = word_end(line, at + first.length);
        kind = word_kind(line.substr(at, end - at), first.value, rules);
      } else if (is_punctuation(byte)) {
        end = punctuation_end(line, at, rules);
        kind = TokenKind::Punctuation;
      } else {
        end = plain_run_end(line, at, first.length);
        kind = TokenKind::Plain;
      }
    }
    tokens.push_back(Token{std::string(line.substr(at, end - at)), kind});
    at = end;
  }
  return tokens;
}

}  // namespace git_client
