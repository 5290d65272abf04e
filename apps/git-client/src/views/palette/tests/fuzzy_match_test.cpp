/*
 * Checks fuzzy_score on which queries match, how better placed matches rank higher, and that
 * invalid UTF-8 bytes are never combined into one character.
 */
#include <gtest/gtest.h>

#include "views/palette/fuzzy_match.hpp"

namespace git_client {
namespace {

TEST(FuzzyMatch, MatchesSubsequencesCaseInsensitively) {
  struct Row {
    std::string query, text;
    bool matches;
  };
  // Only ASCII letters fold, so "é" never matches "e"; words may come in any order, an empty query
  // matches, and empty text matches no non-empty query.
  const std::vector<Row> rows = {
      {"", "anything", true},
      {"stage", "Stage all changes", true},
      {"STG", "Stage all changes", true},
      {"sac", "Stage all changes", true},
      {"sz", "Stage all changes", false},
      {"stage a.c", "Stage file src/a.c \u2014 unstaged", true},
      {"a.c stage", "Stage file src/a.c \u2014 unstaged", true},
      {"stage zz", "Stage file src/a.c", false},
      {"caf\u00e9", "Open caf\u00e9.txt", true},
      {"\u00e9", "Open cafe.txt", false},
      {"x", "", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(fuzzy_score(row.query, row.text).has_value(), row.matches)
        << row.query << " in " << row.text;
  }
}

TEST(FuzzyMatch, BetterMatchesScoreHigher) {
  // Word starts and characters in a row beat scattered ones; an early match beats a late one.
  EXPECT_GT(*fuzzy_score("commit", "Commit staged changes"),
            *fuzzy_score("commit", "Create a comm on it"));
  EXPECT_GT(*fuzzy_score("sb", "Show branches and remotes"),
            *fuzzy_score("sb", "Stash working changes b"));
  // "Push" at the start scores 22, 47, 72, 97; in the other text the best is "push" at 17, losing
  // 10 for leading characters: 12, 37, 62, 87.
  EXPECT_GT(*fuzzy_score("push", "Push to remote origin"),
            *fuzzy_score("push", "Pull from remote push"));
}

TEST(FuzzyMatch, StrayBytesNeverJoinIntoACharacter) {
  // "\xc3" and "\xa9" apart are not "é".
  EXPECT_FALSE(fuzzy_score("\u00e9", std::string("\xc3x\xa9")).has_value());
}

}  // namespace
}  // namespace git_client
