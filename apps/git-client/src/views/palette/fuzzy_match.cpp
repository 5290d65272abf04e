#include "views/palette/fuzzy_match.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "unicode/utf8.hpp"

namespace git_client {
namespace {

constexpr int MATCH = 10;
constexpr int IN_A_ROW = 15;
constexpr int WORD_START = 12;
constexpr int MAX_LEADING_PENALTY = 10;

// Code points of UTF-8 text; a byte that starts no valid sequence stands for itself, so that a
// stray byte never joins with its neighbours into a false match.
std::u32string code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const varo_utf8::Decoded d = varo_utf8::decode(text, i, varo_utf8::Resync::EachByte);
    // A lone surrogate: never produced by valid text.
    out.push_back(d.value == varo_utf8::kInvalid ? 0xDC00 + static_cast<unsigned char>(text[i])
                                                 : d.value);
    i += d.length;
  }
  return out;
}

char32_t folded(char32_t c) {
  return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c;
}

bool word_character(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
         c >= 0x80;
}

// Best alignment of one query word: best[j] is the score of matching the word so far with its
// current character at text position j.
constexpr int NONE = std::numeric_limits<int>::min() / 2;

std::optional<int> word_score(std::u32string_view word, std::u32string_view text,
                              std::vector<int>& previous, std::vector<int>& current) {
  const std::size_t n = text.size();
  previous.assign(n, NONE);
  current.assign(n, NONE);
  for (std::size_t i = 0; i < word.size(); ++i) {
    // At position j: the best previous[k] for k < j - 1, less one point per character skipped
    // between k and j.
    int best_before = NONE;
    for (std::size_t j = 0; j < n; ++j) {
      current[j] = NONE;
      if (folded(text[j]) == folded(word[i])) {
        int bonus = MATCH;
        if (j == 0 || !word_character(text[j - 1])) bonus += WORD_START;
        if (i == 0) {
          current[j] = bonus - std::min<int>(static_cast<int>(j), MAX_LEADING_PENALTY);
        } else {
          int from = best_before;
          if (j > 0 && previous[j - 1] != NONE) from = std::max(from, previous[j - 1] + IN_A_ROW);
          if (from != NONE) current[j] = from + bonus;
        }
      }
      if (i > 0 && j > 0) {
        if (best_before != NONE) best_before -= 1;
        if (previous[j - 1] != NONE) best_before = std::max(best_before, previous[j - 1] - 1);
      }
    }
    std::swap(previous, current);
  }
  int best = NONE;
  for (int s : previous) best = std::max(best, s);
  if (word.empty()) return 0;
  if (best == NONE) return std::nullopt;
  return best;
}

}  // namespace

std::u32string fuzzy_text(std::string_view text) {
  return code_points(text);
}

FuzzyQuery::FuzzyQuery(std::string_view query) {
  std::size_t start = 0;
  while (start < query.size()) {
    const auto end = query.find_first_of(" \t\n", start);
    const auto word = query.substr(start, end == std::string_view::npos ? query.npos : end - start);
    if (!word.empty()) words_.push_back(code_points(word));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

std::optional<int> FuzzyQuery::score(std::u32string_view text) const {
  int total = 0;
  for (const auto& word : words_) {
    auto score = word_score(word, text, previous_, current_);
    if (!score) return std::nullopt;
    total += *score;
  }
  return total;
}

std::optional<int> fuzzy_score(std::string_view query, std::string_view text) {
  return FuzzyQuery(query).score(code_points(text));
}

}  // namespace git_client
