#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace git_client {

// How well `query` matches `text` for a type-to-filter list. Each word of the query (split at
// white space) must appear in the text as a subsequence of its characters, case-insensitively
// for ASCII letters; the answer is none when one does not. Higher is better: characters in a
// row, characters at the start of a word, and an early first match count more, skipped
// characters count against. An empty query matches everything with score 0.
std::optional<int> fuzzy_score(std::string_view query, std::string_view text);

// The same for many texts: the query and the texts decoded once (fuzzy_text), the working
// memory kept between calls.
std::u32string fuzzy_text(std::string_view text);

class FuzzyQuery {
 public:
  explicit FuzzyQuery(std::string_view query);
  std::optional<int> score(std::u32string_view text) const;

 private:
  std::vector<std::u32string> words_;
  mutable std::vector<int> previous_;
  mutable std::vector<int> current_;
};

}  // namespace git_client
