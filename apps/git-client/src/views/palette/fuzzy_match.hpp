#pragma once

#include <optional>
#include <string_view>

namespace git_client {

// How well `query` matches `text` for a type-to-filter list. Each word of the query (split at
// white space) must appear in the text as a subsequence of its characters, case-insensitively
// for ASCII letters; the answer is none when one does not. Higher is better: characters in a
// row, characters at the start of a word, and an early first match count more, skipped
// characters count against. An empty query matches everything with score 0.
std::optional<int> fuzzy_score(std::string_view query, std::string_view text);

}  // namespace git_client
