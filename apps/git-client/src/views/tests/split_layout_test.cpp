/*
 * Tests SplitWrapLayout, which wraps the pairs from build_split_rows into rows at a column width.
 * It also maps between pairs, rows and diff lines. Each case builds a model with model_of and
 * updates at 10 columns. It then checks each pair's row count and that first_row is the running
 * sum of the rows before it. The second test covers lookups both ways, and checks that a repeat
 * update with the same model and width does not rebuild while a new width does.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "views/split_layout.hpp"

namespace git_client {
namespace {

using Kind = DiffLineKind;

// Only kind and text are set; every other DiffLine field keeps its default.
DiffModel model_of(std::vector<std::pair<Kind, std::string>> lines) {
  DiffModel model;
  for (auto& [kind, text] : lines) {
    DiffLine line;
    line.kind = kind;
    line.text = std::move(text);
    model.lines.push_back(std::move(line));
  }
  return model;
}

// A pair is as tall as its taller side, whichever side that is; headers and notes stay on one
// row; tabs reach the next multiple of 8 and a character of several bytes is one column.
TEST(SplitWrapLayout, PairTakesTheRowsOfItsTallerSide) {
  const std::string a25(25, 'a');
  const std::string b5(5, 'b');
  const std::string c35(35, 'c');
  struct Case {
    const char* name;
    std::vector<std::pair<Kind, std::string>> lines;
    std::vector<std::size_t> rows_of_pair;
  };
  // At 10 columns, 25 characters take 3 rows and 35 take 4. In "one side alone" the first removed
  // line pairs with the added one and the second stands alone, giving {4, 1}. In "tabs" three tabs
  // and x reach column 25 (3 rows), and "ab", a tab and eight letters reach 16 (2 rows), so the
  // pair takes 3.
  const std::vector<Case> cases = {
      {"removed side longer", {{Kind::Removed, a25}, {Kind::Added, b5}}, {3}},
      {"added side longer", {{Kind::Removed, b5}, {Kind::Added, a25}}, {3}},
      {"both long", {{Kind::Removed, a25}, {Kind::Added, c35}}, {4}},
      {"one side alone", {{Kind::Removed, a25}, {Kind::Removed, b5}, {Kind::Added, c35}}, {4, 1}},
      {"added alone", {{Kind::Context, b5}, {Kind::Added, a25}}, {1, 3}},
      {"context on both sides", {{Kind::Context, c35}}, {4}},
      {"headers and notes stay on one row", {{Kind::HunkHeader, c35}, {Kind::Meta, c35}}, {1, 1}},
      {"tabs", {{Kind::Removed, "\t\t\tx"}, {Kind::Added, "ab\tcdefghij"}}, {3}},
      {"characters of several bytes",
       {{Kind::Context, std::string(15, 'x') + "\u00e9\u00e9"}},
       {2}},
      {"exactly one row", {{Kind::Removed, std::string(10, 'r')}, {Kind::Added, ""}}, {1}},
  };
  for (const Case& c : cases) {
    const DiffModel model = model_of(c.lines);
    SplitWrapLayout layout;
    layout.update(model, 10);
    // The layout must hold exactly the pairs build_split_rows gives, so the row counts line up
    // with them.
    ASSERT_EQ(layout.pairs(), build_split_rows(model)) << c.name;
    std::vector<std::size_t> rows;
    std::size_t total = 0;
    for (std::size_t p = 0; p < layout.pairs().size(); ++p) {
      EXPECT_EQ(layout.first_row(p), total) << c.name;
      rows.push_back(layout.rows_of(p));
      total += layout.rows_of(p);
    }
    EXPECT_EQ(rows, c.rows_of_pair) << c.name;
    EXPECT_EQ(layout.row_count(), total) << c.name;
  }
}

TEST(SplitWrapLayout, LookupBothWaysAndRebuildOnlyOnChange) {
  // Pairs: header | (removed 25, added 5) | (removed 5, -) | context 5.
  const DiffModel model = model_of({{Kind::HunkHeader, "@@ -1,3 +1,2 @@"},
                                    {Kind::Removed, std::string(25, 'r')},
                                    {Kind::Removed, "short"},
                                    {Kind::Added, "tiny"},
                                    {Kind::Context, "after"}});
  SplitWrapLayout layout;
  layout.update(model, 10);
  ASSERT_EQ(layout.pairs().size(), 4u);
  // Rows: the header takes 1, the 25-character removed line beside "tiny" takes 3, "short" alone
  // takes 1 and the context takes 1, six in all.
  EXPECT_EQ(layout.row_count(), 6u);
  const std::size_t pair_of_row[] = {0, 1, 1, 1, 2, 3};
  for (std::size_t row = 0; row < 6; ++row) EXPECT_EQ(layout.pair_at_row(row), pair_of_row[row]);
  // A row past the end maps to the last pair, not out of range.
  EXPECT_EQ(layout.pair_at_row(100), 3u);
  const std::size_t pair_of_line[] = {0, 1, 2, 1, 3};
  for (std::size_t line = 0; line < 5; ++line) {
    EXPECT_EQ(layout.pair_of_line(line), pair_of_line[line]) << line;
  }
  EXPECT_TRUE(layout.fits(model));
  EXPECT_FALSE(layout.fits(model_of({{Kind::Context, "x"}})));

  // With the same model and width, builds stays 1. At 30 columns the 25-character line fits in one
  // row, so the total drops to 4.
  layout.update(model, 10);
  EXPECT_EQ(layout.builds(), 1u);
  layout.update(model, 30);
  EXPECT_EQ(layout.builds(), 2u);
  EXPECT_EQ(layout.row_count(), 4u);
}

}  // namespace
}  // namespace git_client
